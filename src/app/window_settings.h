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
  std::string SearchFolder;  // as the seam takes paths, ending with a separator
  std::string OutputFolder;
  std::string LastFileName;  // kept from loading to saving, used by nothing else
  int FileType = 0;          // index of the file type filter; outside 0..5 selects none
};

// Overwrites each field whose key holds a value; absent and empty keys leave the field as
// it was, and a malformed number reads as 0. On Windows the two folders come back as
// UTF-8 (see FolderFromWindowsSettings); everything else is read as it is written.
void LoadSettings(const std::string& ini_path, WindowSettings& settings, FileSystem& fs);

// A folder as the settings file of a Windows program holds it, as UTF-8: the value when
// it is UTF-8, which this program writes; else the CP932 (Shift-JIS) of a Japanese
// Windows's ANSI code page, which older programs wrote, decoded. A value that is neither
// stays as it is, and the folder is then not found. (POSIX paths are the disk's bytes and
// are never decoded.)
std::string FolderFromWindowsSettings(const std::string& value);

// Writes all fifteen keys in the order "Form", "Comp", "Set". A key that cannot be written
// is passed over and the next one is tried.
void SaveSettings(const std::string& ini_path, const WindowSettings& settings, FileSystem& fs);

}  // namespace kelvoran
