#pragma once

#include "util/file_system.h"

#include <array>
#include <string>

namespace kelvoran {

// What survives between runs in the settings file. The defaults are the designed window.
struct WindowSettings {
  int Left = 190;
  int Top = 109;
  int Width = 696;
  int Height = 478;
  int Panel1Width = 160;
  std::array<int, 6> ColumnWidths{110, 56, 40, 150, 128, 32};  // fit the designed window
  std::string SearchFolder;  // file-system bytes, ending with '/'
  std::string OutputFolder;
  std::string LastFileName;  // kept from loading to saving, used by nothing else
  int FileType = 0;          // index of the file type filter; outside 0..5 selects none
};

// Overwrites each field whose key holds a value; absent and empty keys leave the field as
// it was, and a malformed number reads as 0.
void LoadSettings(const std::string& ini_path, WindowSettings& settings, FileSystem& fs);

// Writes all fifteen keys in the order "Form", "Comp", "Set". A key that cannot be written
// is passed over and the next one is tried.
void SaveSettings(const std::string& ini_path, const WindowSettings& settings, FileSystem& fs);

}  // namespace kelvoran
