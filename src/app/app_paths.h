#pragma once

#include <string>

#include "util/file_system.h"

namespace kelvoran {

// Where the window keeps its settings file and unpacks bound images meanwhile.
struct AppPaths {
  std::string ProgramFolder;    // the program file's folder, ending with a separator
  std::string IniPath;          // the settings file
  std::string TempImageFolder;  // ends with a separator
  // Where the search-folder dialog starts while no search folder is stored: the program's
  // folder when the program keeps its files there, else the user's home folder.
  std::string StartFolder;
};

// Beside the program ("kelvoran.ini" and "TEMP/") when the program is not installed (see
// KeepsFilesBesideProgram). An installed program's settings go to the user's configuration
// folder and the images to a private folder of the user's own, whoever runs it, root
// included. On Windows a folder under Program Files counts as installed even when this
// user may write there; see ChooseWindowsAppPaths.
AppPaths ResolveAppPaths(const std::string& program_folder, FileSystem& fs);
AppPaths ResolveAppPaths(const std::string& program_folder, bool program_folder_writable, FileSystem& fs);

// The folder ending with a separator: the one it has, or this system's.
std::string WithSeparator(std::string folder);
// The folder without the separators at its end, as a folder is named to be made or
// removed: the seam hands Windows its paths in the \\?\ form, which is taken exactly as
// written, with no tidying of its end. A root stays whole.
std::string WithoutSeparator(std::string folder);

// The folders Windows keeps for programs and for this user, in UTF-8; empty when unknown.
struct WindowsFolders {
  std::string ProgramFiles;     // %ProgramFiles%
  std::string ProgramFilesX86;  // %ProgramFiles(x86)%
  std::string AppData;          // %APPDATA%: the user's settings, which roam with the profile
  std::string LocalAppData;     // %LOCALAPPDATA%: the user's files on this machine alone
};

// Whether path is folder or lies below it, as Windows compares paths: '/' and '\' alike,
// ASCII letters without regard to case, separators at the end ignored. (Program Files
// has its ASCII name on every language of Windows; only Explorer translates it.)
bool IsWithinWindowsFolder(const std::string& path, const std::string& folder);

// A portable install: the program's folder is writable and under neither Program Files
// folder. An installer's folder there may have been opened to every user, but settings
// beside the program would then be shared by all of them.
bool IsPortableInstall(const std::string& program_folder, bool program_folder_writable,
                       const WindowsFolders& known);

// Where the window keeps its files on Windows. A portable install keeps "kelvoran.ini"
// and "TEMP\" beside the program, so the folder can be carried to another machine with
// its settings; any other keeps them in "%APPDATA%\Kelvoran\kelvoran.ini" and
// "%LOCALAPPDATA%\Kelvoran\TEMP\", which only this user (and administrators) may enter.
// Without those folders the program's own stay: writing there fails and so does the
// conversion of a drawing with images, rather than spilling them elsewhere. A function of
// the facts alone, so that the choice is tested on any system.
AppPaths ChooseWindowsAppPaths(const std::string& program_folder, bool program_folder_writable,
                               const WindowsFolders& known);

#ifdef _WIN32
// The system's answer (app_paths_windows.cpp).
WindowsFolders KnownWindowsFolders();
#else
// Whether folder is one of the system's program folders or lies below one: /usr (with
// /usr/local), /bin, /sbin, /opt and /snap, where a package manager or an install puts
// programs that every user runs.
bool IsSystemProgramFolder(const std::string& folder);

// Whether a build tree holds the folder: a CMakeCache.txt in it or in a folder above it.
bool IsInBuildTree(const std::string& folder, FileSystem& fs);

// Whether a program in program_folder keeps its settings and images beside it, as a
// program that is not installed does: one in a build tree, or in a folder of its own
// (unpacked into the home folder, on a share), which the user may write to. A program in
// a system program folder is installed even when the folder is writable, as it is to
// root: settings there would be shared by every user, written only by root, and left
// behind when the package is removed (the package owns the program, not its settings).
// A kelvoran.ini that a run before this rule left in such a folder is therefore not
// taken as a sign of a portable program either.
bool KeepsFilesBesideProgram(const std::string& program_folder, bool program_folder_writable,
                             bool in_build_tree);

// "$XDG_CONFIG_HOME/kelvoran/" (default "~/.config/kelvoran/"), created with mode 0700.
std::string UserConfigFolder(FileSystem& fs);

// A folder only this user can enter: "$XDG_RUNTIME_DIR/kelvoran/" or "/tmp/kelvoran-<uid>/".
// An existing one is trusted only when it is a real directory (not a symbolic link) owned
// by the user and closed to everyone else; otherwise a fresh folder is made under /tmp.
// Empty when none can be had.
std::string PrivateTempFolder(FileSystem& fs);
#endif

}  // namespace kelvoran
