/*
 * Works out the settings, image and start folders from the program's folder and whether it is
 * writable. The shorter ResolveAppPaths probes writability, and the platform's longer one then
 * applies the portable-or-installed test and makes the user's own folders for an installed
 * program. The Windows choice is built on every system and only composes strings. Folder results
 * end with a separator, so file names are appended directly; it is cut off again where a folder is
 * made or inspected.
 */
#include "app/app_paths.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#endif

#include "util/file_io.h"

namespace kelvoran {

namespace {

// Bytes of multi-byte UTF-8 characters lie outside a to z and pass through unchanged.
char FoldedWindowsChar(char c) {
  if (c == '/') return '\\';
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Gives a form for comparing only: "c:/Tools/" becomes "C:\TOOLS", and a path of separators alone
// becomes empty.
std::string FoldedWindowsPath(const std::string& path) {
  std::string folded;
  for (char c : path) folded += FoldedWindowsChar(c);
  while (!folded.empty() && folded.back() == '\\') folded.pop_back();
  return folded;
}

// A Windows folder and one name below it, whatever system the choice is made on.
std::string WindowsSubfolder(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name + '\\';
}

#ifndef _WIN32

// An unset, empty or relative value counts as absent, so callers need only test for an empty
// result.
std::string EnvAbsoluteFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return WithSeparator(value);
}

std::string HomeFolder() {
  std::string home = EnvAbsoluteFolder("HOME");
  if (!home.empty()) return home;
  // The effective user is looked up, the same identity that the ownership check in IsPrivateFolder
  // uses.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr)
    return WithSeparator(pw->pw_dir);
  return "/";
}

// Creates every missing folder of path (ending with '/') with the given mode.
void MakeFolders(const std::string& path, uint32_t permissions, FileSystem& fs) {
  // Starting at 1 skips the root: "/a/b/" makes "/a", then "/a/b". Results are ignored, so folders
  // that already exist do not stop the walk.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    fs.MakeFolder(path.substr(0, slash), permissions);
}

// Expects path without its final slash, because a trailing slash makes the system follow a
// symbolic link. The mask 077 covers group and others: 0700 passes, 0750 leaves 050 and fails.
bool IsPrivateFolder(const std::string& path, FileSystem& fs) {
  FileInfo st;
  return fs.Info(path, Links::DoNotFollow, st) && st.IsFolder() && st.Owner == ::geteuid() &&
         (st.Permissions & 077) == 0;
}

std::string MakePrivateFolder(const std::string& path, FileSystem& fs) {
  std::string folder = path.substr(0, path.size() - 1);
  // An existing folder is acceptable here, but it still has to pass the ownership and permission
  // check below, as does a new one.
  if (!fs.MakeFolder(folder, 0700) && errno != EEXIST) return {};
  return IsPrivateFolder(folder, fs) ? path : std::string();
}

#endif

}  // namespace

std::string WithSeparator(std::string folder) {
  // An empty name becomes the separator alone.
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
  return folder;
}

std::string WithoutSeparator(std::string folder) {
  // The size test keeps "/" whole, while "/tmp//" shrinks to "/tmp".
  while (folder.size() > 1 && IsPathSeparator(folder.back())) {
#ifdef _WIN32
    if (folder.size() == 3 && folder[1] == ':') break;  // "C:\"; "C:" alone is another folder
#endif
    folder.pop_back();
  }
  return folder;
}

bool IsWithinWindowsFolder(const std::string& path, const std::string& folder) {
  const std::string p = FoldedWindowsPath(path), f = FoldedWindowsPath(folder);
  // An unknown folder is empty and contains nothing; without this test every path would match it.
  if (f.empty() || p.compare(0, f.size(), f) != 0) return false;
  // The match must end at a folder boundary: "C:\Program Files (x86)" starts with "C:\Program
  // Files", but a space follows, so it is not inside.
  return p.size() == f.size() || p[f.size()] == '\\';
}

bool IsPortableInstall(const std::string& program_folder, bool program_folder_writable,
                       const WindowsFolders& known) {
  return program_folder_writable && !IsWithinWindowsFolder(program_folder, known.ProgramFiles) &&
         !IsWithinWindowsFolder(program_folder, known.ProgramFilesX86);
}

AppPaths ChooseWindowsAppPaths(const std::string& program_folder, bool program_folder_writable,
                               const WindowsFolders& known) {
  AppPaths paths;
  paths.ProgramFolder = program_folder;
  if (paths.ProgramFolder.empty() || (paths.ProgramFolder.back() != '\\' && paths.ProgramFolder.back() != '/'))
    paths.ProgramFolder += '\\';
  // The places beside the program are set first as defaults. Each is replaced separately below, so
  // an unknown AppData leaves the settings path here even when the images move.
  paths.IniPath = paths.ProgramFolder + "kelvoran.ini";
  paths.TempImageFolder = paths.ProgramFolder + "TEMP\\";
  paths.StartFolder = paths.ProgramFolder;
  if (IsPortableInstall(program_folder, program_folder_writable, known)) return paths;
  if (!known.AppData.empty()) paths.IniPath = WindowsSubfolder(known.AppData, "Kelvoran") + "kelvoran.ini";
  if (!known.LocalAppData.empty())
    paths.TempImageFolder = WindowsSubfolder(WindowsSubfolder(known.LocalAppData, "Kelvoran"), "TEMP");
  return paths;
}

AppPaths ResolveAppPaths(const std::string& program_folder, FileSystem& fs) {
  return ResolveAppPaths(program_folder, fs.CanWriteIn(program_folder), fs);
}

#ifdef _WIN32

AppPaths ResolveAppPaths(const std::string& program_folder, bool program_folder_writable, FileSystem& fs) {
  const WindowsFolders known = KnownWindowsFolders();
  // The choice makes nothing on disk, so the portable test is repeated below to decide whether
  // folders are needed.
  AppPaths paths = ChooseWindowsAppPaths(program_folder, program_folder_writable, known);
  if (!IsPortableInstall(program_folder, program_folder_writable, known)) {
    // The folders of the program's own under the user's; TEMP itself is made when the
    // window shows. The rights come from the parent, which is the user's alone.
    for (const std::string& base : {known.AppData, known.LocalAppData})
      if (!base.empty()) fs.MakeFolder(WithoutSeparator(WindowsSubfolder(base, "Kelvoran")), 0700);
  }
  return paths;
}

#else

std::string UserConfigFolder(FileSystem& fs) {
  std::string base = EnvAbsoluteFolder("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() + ".config/";
  std::string folder = base + "kelvoran/";
  MakeFolders(folder, 0700, fs);
  return folder;
}

std::string PrivateTempFolder(FileSystem& fs) {
  std::string runtime = EnvAbsoluteFolder("XDG_RUNTIME_DIR");
  // The runtime folder itself must be private before anything is made in it; failing that, or
  // failing to make the subfolder, the search moves on to /tmp.
  if (!runtime.empty() && IsPrivateFolder(runtime.substr(0, runtime.size() - 1), fs)) {
    std::string folder = MakePrivateFolder(runtime + "kelvoran/", fs);
    if (!folder.empty()) return folder;
  }
  std::string folder = MakePrivateFolder("/tmp/kelvoran-" + std::to_string(::geteuid()) + "/", fs);
  if (!folder.empty()) return folder;
  // Someone else holds the usual name: a fresh, unguessable folder serves this run.
  std::string name = "/tmp/kelvoran-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (!fs.MakeTemporaryFolder(name)) return {};
  return WithSeparator(name);
}

bool IsSystemProgramFolder(const std::string& folder) {
  for (const char* prefix : {"/usr", "/bin", "/sbin", "/opt", "/snap"}) {
    const size_t length = std::char_traits<char>::length(prefix);
    // The name must end or a slash must follow, so "/usr/local/bin/" matches and "/usrdata/" does
    // not.
    if (folder.compare(0, length, prefix) == 0 && (folder.size() == length || folder[length] == '/'))
      return true;
  }
  return false;
}

bool IsInBuildTree(const std::string& folder, FileSystem& fs) {
  for (std::string above = WithSeparator(folder);;) {
    if (FileExists(above + "CMakeCache.txt", fs)) return true;
    // The root has been tested by now, so the climb ends here.
    if (above.size() <= 1) return false;
    above = FolderOf(above.substr(0, above.size() - 1));
    // An empty prefix would make the next test look in the current directory.
    if (above.empty()) return false;
  }
}

bool KeepsFilesBesideProgram(const std::string& program_folder, bool program_folder_writable,
                             bool in_build_tree) {
  // A build tree under /opt still keeps its files beside the program; an ordinary writable folder
  // there does not.
  return program_folder_writable && (in_build_tree || !IsSystemProgramFolder(program_folder));
}

AppPaths ResolveAppPaths(const std::string& program_folder, bool program_folder_writable, FileSystem& fs) {
  AppPaths paths;
  paths.ProgramFolder = WithSeparator(program_folder);
  // The climb through the parent folders is skipped when the folder is not writable, as the answer
  // is then already no.
  if (KeepsFilesBesideProgram(paths.ProgramFolder, program_folder_writable,
                              program_folder_writable && IsInBuildTree(paths.ProgramFolder, fs))) {
    paths.IniPath = paths.ProgramFolder + "kelvoran.ini";
    paths.TempImageFolder = paths.ProgramFolder + "TEMP/";
    paths.StartFolder = paths.ProgramFolder;
  } else {
    paths.StartFolder = HomeFolder();
    // This call and the next create folders on disk as well as naming them, so they run only for
    // an installed program.
    paths.IniPath = UserConfigFolder(fs) + "kelvoran.ini";
    paths.TempImageFolder = PrivateTempFolder(fs);
    // Without a private folder the designed one stays: unpacking into it fails and so
    // does the conversion of a drawing with images, rather than spilling them elsewhere.
    if (paths.TempImageFolder.empty()) paths.TempImageFolder = paths.ProgramFolder + "TEMP/";
  }
  return paths;
}

#endif

}  // namespace kelvoran
