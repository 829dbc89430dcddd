#include "app/app_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kelvoran {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string EnvAbsoluteFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return WithSlash(value);
}

std::string HomeFolder() {
  std::string home = EnvAbsoluteFolder("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr)
    return WithSlash(pw->pw_dir);
  return "/";
}

// Creates every missing folder of path (ending with '/') with the given mode.
void MakeFolders(const std::string& path, uint32_t permissions, FileSystem& fs) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    fs.MakeFolder(path.substr(0, slash), permissions);
}

bool IsPrivateFolder(const std::string& path, FileSystem& fs) {
  FileInfo st;
  return fs.Info(path, Links::DoNotFollow, st) && st.IsFolder() && st.Owner == ::geteuid() &&
         (st.Permissions & 077) == 0;
}

std::string MakePrivateFolder(const std::string& path, FileSystem& fs) {
  std::string folder = path.substr(0, path.size() - 1);
  if (!fs.MakeFolder(folder, 0700) && errno != EEXIST) return {};
  return IsPrivateFolder(folder, fs) ? path : std::string();
}

}  // namespace

std::string UserConfigFolder(FileSystem& fs) {
  std::string base = EnvAbsoluteFolder("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() + ".config/";
  std::string folder = base + "kelvoran/";
  MakeFolders(folder, 0700, fs);
  return folder;
}

std::string PrivateTempFolder(FileSystem& fs) {
  std::string runtime = EnvAbsoluteFolder("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsPrivateFolder(runtime.substr(0, runtime.size() - 1), fs)) {
    std::string folder = MakePrivateFolder(runtime + "kelvoran/", fs);
    if (!folder.empty()) return folder;
  }
  std::string folder = MakePrivateFolder("/tmp/kelvoran-" + std::to_string(::geteuid()) + "/", fs);
  if (!folder.empty()) return folder;
  // Someone else holds the usual name: a fresh, unguessable folder serves this run.
  std::string name = "/tmp/kelvoran-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (!fs.MakeTemporaryFolder(name)) return {};
  return WithSlash(name);
}

AppPaths ResolveAppPaths(const std::string& program_folder, FileSystem& fs) {
  return ResolveAppPaths(program_folder, fs.CanWriteIn(program_folder), fs);
}

AppPaths ResolveAppPaths(const std::string& program_folder, bool program_folder_writable, FileSystem& fs) {
  AppPaths paths;
  paths.ProgramFolder = WithSlash(program_folder);
  if (program_folder_writable) {
    paths.IniPath = paths.ProgramFolder + "kelvoran.ini";
    paths.TempImageFolder = paths.ProgramFolder + "TEMP/";
  } else {
    paths.IniPath = UserConfigFolder(fs) + "kelvoran.ini";
    paths.TempImageFolder = PrivateTempFolder(fs);
    // Without a private folder the designed one stays: unpacking into it fails and so
    // does the conversion of a drawing with images, rather than spilling them elsewhere.
    if (paths.TempImageFolder.empty()) paths.TempImageFolder = paths.ProgramFolder + "TEMP/";
  }
  return paths;
}

}  // namespace kelvoran
