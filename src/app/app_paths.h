#pragma once

#include <string>

#include "util/file_system.h"

namespace kelvoran {

// Where the window keeps its settings file and unpacks bound images meanwhile.
struct AppPaths {
  std::string ProgramFolder;    // the program file's folder, ending with '/'
  std::string IniPath;          // the settings file
  std::string TempImageFolder;  // ends with '/'
};

// Beside the program ("kelvoran.ini" and "TEMP/") when its folder is writable. An
// installed program's folder is not: the settings then go to the user's configuration
// folder and the images to a private folder of the user's own.
AppPaths ResolveAppPaths(const std::string& program_folder, FileSystem& fs);
AppPaths ResolveAppPaths(const std::string& program_folder, bool program_folder_writable, FileSystem& fs);

// "$XDG_CONFIG_HOME/kelvoran/" (default "~/.config/kelvoran/"), created with mode 0700.
std::string UserConfigFolder(FileSystem& fs);

// A folder only this user can enter: "$XDG_RUNTIME_DIR/kelvoran/" or "/tmp/kelvoran-<uid>/".
// An existing one is trusted only when it is a real directory (not a symbolic link) owned
// by the user and closed to everyone else; otherwise a fresh folder is made under /tmp.
// Empty when none can be had.
std::string PrivateTempFolder(FileSystem& fs);

}  // namespace kelvoran
