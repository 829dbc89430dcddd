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
// it was, and a malformed number reads as 0. Every value is read whole, however long: a
// folder cut short would be another folder. On Windows the two folders come back as UTF-8
// (see FolderFromWindowsSettings); everything else is read as it is written. The numbers
// are then kept within sensible ranges (KeepSettingsSensible).
void LoadSettings(const std::string& ini_path, WindowSettings& settings, FileSystem& fs);

// The limits on what a settings file may set. A damaged or hand-edited file must not hide
// a column or the folder tree for good (a width of 0 would be saved back at every close)
// nor make a window no mouse can reach or no screen can hold. The position only has to
// stay far from the overflow of pixel arithmetic: PlaceOnScreens puts the window back on
// a screen.
inline constexpr int kMinColumnWidth = 24;  // a column the user can see and drag wider
inline constexpr int kMaxColumnWidth = 4000;
inline constexpr int kMinPanel1Width = 40;
inline constexpr int kMinListPaneWidth = 200;  // what the tree pane leaves to the file list
inline constexpr int kMinWindowWidth = 320;
inline constexpr int kMinWindowHeight = 240;
inline constexpr int kMaxWindowExtent = 16384;  // no desktop is larger, and no position further out

// Brings every number into its range: each to the nearest limit, the tree pane to at
// most the window's width less a usable file list. The filter index is left alone: an
// index outside 0..5 selects no entry, and the list then shows every file.
void KeepSettingsSensible(WindowSettings& settings);

// A folder as the settings file of a Windows program holds it, as UTF-8: the value when
// it is UTF-8, which this program writes; else the CP932 (Shift-JIS) of a Japanese
// Windows's ANSI code page, which older programs wrote, decoded. A value that is neither
// stays as it is, and the folder is then not found. (POSIX paths are the disk's bytes and
// are never decoded.)
std::string FolderFromWindowsSettings(const std::string& value);

// Writes all fifteen keys in the order "Form", "Comp", "Set", in one replace of the whole
// file: the file is read once, every key set in memory, and the result put in place of
// the old file at once. Two windows closing together (a logout) then leave the whole
// settings of one of them, never a mixture with keys lost; lines of other sections and
// keys stay as they were. False when the file cannot be read or written; nothing is then
// changed.
bool SaveSettings(const std::string& ini_path, const WindowSettings& settings, FileSystem& fs);

}  // namespace kelvoran
