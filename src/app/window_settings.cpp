#include "app/window_settings.h"

#include "util/ini.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// Read sizes of the settings file: numbers are short, folders may be long paths.
constexpr int32_t kNumberReadSize = 22;
constexpr int32_t kTextReadSize = 512;

constexpr const char* kColumnKeys[6] = {"F1S0", "F1S1", "F1S2", "F1S3", "F1S4", "F1S5"};

void LoadNumber(const std::string& path, const char* section, const char* key, int& value) {
  auto [found, text] = IniReadString(section, key, kNumberReadSize, path);
  if (found) value = StrToIntOrZero(text);
}

void LoadText(const std::string& path, const char* key, std::string& value) {
  auto [found, text] = IniReadString("Set", key, kTextReadSize, path);
  if (found) value = text;
}

void SaveNumber(const std::string& path, const char* section, const char* key, int value) {
  IniWriteString(section, key, std::to_string(value), path);
}

}  // namespace

void LoadSettings(const std::string& ini_path, WindowSettings& settings) {
  LoadNumber(ini_path, "Form", "F1_X", settings.Left);
  LoadNumber(ini_path, "Form", "F1_Y", settings.Top);
  LoadNumber(ini_path, "Form", "F1_W", settings.Width);
  LoadNumber(ini_path, "Form", "F1_H", settings.Height);
  LoadNumber(ini_path, "Comp", "F1P1", settings.Panel1Width);
  for (int c = 0; c < 6; ++c) LoadNumber(ini_path, "Comp", kColumnKeys[c], settings.ColumnWidths[c]);
  LoadText(ini_path, "FLD1", settings.SearchFolder);
  LoadText(ini_path, "FLD2", settings.OutputFolder);
  LoadText(ini_path, "FNAM", settings.LastFileName);
  LoadNumber(ini_path, "Set", "FTYP", settings.FileType);
}

void SaveSettings(const std::string& ini_path, const WindowSettings& settings) {
  SaveNumber(ini_path, "Form", "F1_X", settings.Left);
  SaveNumber(ini_path, "Form", "F1_Y", settings.Top);
  SaveNumber(ini_path, "Form", "F1_W", settings.Width);
  SaveNumber(ini_path, "Form", "F1_H", settings.Height);
  SaveNumber(ini_path, "Comp", "F1P1", settings.Panel1Width);
  for (int c = 0; c < 6; ++c)
    SaveNumber(ini_path, "Comp", kColumnKeys[c], settings.ColumnWidths[c]);
  IniWriteString("Set", "FLD1", settings.SearchFolder, ini_path);
  IniWriteString("Set", "FLD2", settings.OutputFolder, ini_path);
  IniWriteString("Set", "FNAM", settings.LastFileName, ini_path);
  SaveNumber(ini_path, "Set", "FTYP", settings.FileType);
}

}  // namespace kelvoran
