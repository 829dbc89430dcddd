#include "app/window_settings.h"

#include "util/cp932.h"
#include "util/ini.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// Read sizes of the settings file: numbers are short, folders may be long paths.
constexpr int32_t kNumberReadSize = 22;
constexpr int32_t kTextReadSize = 512;

constexpr const char* kColumnKeys[6] = {"F1S0", "F1S1", "F1S2", "F1S3", "F1S4", "F1S5"};

void LoadNumber(const std::string& path, const char* section, const char* key, int& value, FileSystem& fs) {
  auto [found, text] = IniReadString(section, key, kNumberReadSize, path, fs);
  if (found) value = StrToIntOrZero(text);
}

void LoadText(const std::string& path, const char* key, std::string& value, FileSystem& fs) {
  auto [found, text] = IniReadString("Set", key, kTextReadSize, path, fs);
  if (found) value = text;
}

void LoadFolder(const std::string& path, const char* key, std::string& value, FileSystem& fs) {
  LoadText(path, key, value, fs);
#ifdef _WIN32
  value = FolderFromWindowsSettings(value);
#endif
}

void SaveNumber(const std::string& path, const char* section, const char* key, int value, FileSystem& fs) {
  IniWriteString(section, key, std::to_string(value), path, fs);
}

}  // namespace

void LoadSettings(const std::string& ini_path, WindowSettings& settings, FileSystem& fs) {
  LoadNumber(ini_path, "Form", "F1_X", settings.Left, fs);
  LoadNumber(ini_path, "Form", "F1_Y", settings.Top, fs);
  LoadNumber(ini_path, "Form", "F1_W", settings.Width, fs);
  LoadNumber(ini_path, "Form", "F1_H", settings.Height, fs);
  LoadNumber(ini_path, "Comp", "F1P1", settings.Panel1Width, fs);
  for (int c = 0; c < 6; ++c) LoadNumber(ini_path, "Comp", kColumnKeys[c], settings.ColumnWidths[c], fs);
  LoadFolder(ini_path, "FLD1", settings.SearchFolder, fs);
  LoadFolder(ini_path, "FLD2", settings.OutputFolder, fs);
  LoadText(ini_path, "FNAM", settings.LastFileName, fs);
  LoadNumber(ini_path, "Set", "FTYP", settings.FileType, fs);
}

std::string FolderFromWindowsSettings(const std::string& value) {
  if (IsValidUtf8(value)) return value;
  std::string utf8;
  return Cp932ToUtf8(value, utf8) ? utf8 : value;
}

void SaveSettings(const std::string& ini_path, const WindowSettings& settings, FileSystem& fs) {
  SaveNumber(ini_path, "Form", "F1_X", settings.Left, fs);
  SaveNumber(ini_path, "Form", "F1_Y", settings.Top, fs);
  SaveNumber(ini_path, "Form", "F1_W", settings.Width, fs);
  SaveNumber(ini_path, "Form", "F1_H", settings.Height, fs);
  SaveNumber(ini_path, "Comp", "F1P1", settings.Panel1Width, fs);
  for (int c = 0; c < 6; ++c)
    SaveNumber(ini_path, "Comp", kColumnKeys[c], settings.ColumnWidths[c], fs);
  IniWriteString("Set", "FLD1", settings.SearchFolder, ini_path, fs);
  IniWriteString("Set", "FLD2", settings.OutputFolder, ini_path, fs);
  IniWriteString("Set", "FNAM", settings.LastFileName, ini_path, fs);
  SaveNumber(ini_path, "Set", "FTYP", settings.FileType, fs);
}

}  // namespace kelvoran
