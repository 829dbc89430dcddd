/*
 * Carries the window's settings between a WindowSettings and an INI file. Loading overlays the
 * values found on what the caller passed in, then limits the numbers; saving reads the file again,
 * changes its keys in memory and writes it back. Both directions spell out the same section and
 * key names, so a change to one must be made in the other.
 */
#include "app/window_settings.h"

#include <algorithm>

#include "util/cp932.h"
#include "util/ini.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The index here is also the index into ColumnWidths, for loading and saving alike.
constexpr const char* kColumnKeys[6] = {"F1S0", "F1S1", "F1S2", "F1S3", "F1S4", "F1S5"};

void LoadNumber(const IniFile& ini, const char* section, const char* key, int& value) {
  auto [found, text] = ini.Read(section, key);
  if (found) value = StrToIntOrZero(text);
}

void LoadText(const IniFile& ini, const char* key, std::string& value) {
  auto [found, text] = ini.Read("Set", key);
  if (found) value = text;
}

void LoadFolder(const IniFile& ini, const char* key, std::string& value) {
  LoadText(ini, key, value);
#ifdef _WIN32
  // Runs even when the key was absent; a value that is already UTF-8 passes through unchanged.
  value = FolderFromWindowsSettings(value);
#endif
}

}  // namespace

void LoadSettings(const std::string& ini_path, WindowSettings& settings, FileSystem& fs) {
  IniFile ini;
  // Leaves before the limits are applied, so the caller's settings stay untouched.
  if (!LoadIniFile(ini_path, ini, fs)) return;
  LoadNumber(ini, "Form", "F1_X", settings.Left);
  LoadNumber(ini, "Form", "F1_Y", settings.Top);
  LoadNumber(ini, "Form", "F1_W", settings.Width);
  LoadNumber(ini, "Form", "F1_H", settings.Height);
  LoadNumber(ini, "Comp", "F1P1", settings.Panel1Width);
  for (int c = 0; c < 6; ++c) LoadNumber(ini, "Comp", kColumnKeys[c], settings.ColumnWidths[c]);
  LoadFolder(ini, "FLD1", settings.SearchFolder);
  LoadFolder(ini, "FLD2", settings.OutputFolder);
  LoadText(ini, "FNAM", settings.LastFileName);
  LoadNumber(ini, "Set", "FTYP", settings.FileType);
  KeepSettingsSensible(settings);
}

void KeepSettingsSensible(WindowSettings& settings) {
  settings.Width = std::clamp(settings.Width, kMinWindowWidth, kMaxWindowExtent);
  settings.Height = std::clamp(settings.Height, kMinWindowHeight, kMaxWindowExtent);
  settings.Left = std::clamp(settings.Left, -kMaxWindowExtent, kMaxWindowExtent);
  settings.Top = std::clamp(settings.Top, -kMaxWindowExtent, kMaxWindowExtent);
  // Must follow the clamp of Width, which sets the upper limit: a width of 320 allows 320 - 200 =
  // 120. The max keeps that limit from falling below the lower one, which std::clamp requires.
  settings.Panel1Width = std::clamp(settings.Panel1Width, kMinPanel1Width,
                                    std::max(kMinPanel1Width, settings.Width - kMinListPaneWidth));
  for (int& width : settings.ColumnWidths) width = std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
}

std::string FolderFromWindowsSettings(const std::string& value) {
  // UTF-8 is tried first, so bytes valid in both encodings are taken as UTF-8.
  if (IsValidUtf8(value)) return value;
  std::string utf8;
  return Cp932ToUtf8(value, utf8) ? utf8 : value;
}

bool SaveSettings(const std::string& ini_path, const WindowSettings& settings, FileSystem& fs) {
  IniFile ini;
  // Going on with an empty ini after a failed read would replace the file and lose its other
  // lines.
  if (!LoadIniFile(ini_path, ini, fs)) return false;
  auto number = [&](const char* section, const char* key, int value) {
    ini.Write(section, key, std::to_string(value));
  };
  number("Form", "F1_X", settings.Left);
  number("Form", "F1_Y", settings.Top);
  number("Form", "F1_W", settings.Width);
  number("Form", "F1_H", settings.Height);
  number("Comp", "F1P1", settings.Panel1Width);
  for (int c = 0; c < 6; ++c) number("Comp", kColumnKeys[c], settings.ColumnWidths[c]);
  ini.Write("Set", "FLD1", settings.SearchFolder);
  ini.Write("Set", "FLD2", settings.OutputFolder);
  ini.Write("Set", "FNAM", settings.LastFileName);
  number("Set", "FTYP", settings.FileType);
  return SaveIniFile(ini_path, ini, fs);
}

}  // namespace kelvoran
