#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "app/app_paths.h"
#include "util/utf16.h"

namespace kelvoran {

namespace {

// Half of a surrogate pair gives no folder: none the seam could open.
std::string Utf8(const wchar_t* wide) {
  std::string text;
  Utf16ToUtf8(wide, text);
  return text;
}

// The shell's answer, which follows a folder the user moved (a redirected AppData);
// the environment's when the shell has none, as in a service. Never the narrow getenv,
// which gives the ANSI code page and loses a Japanese user name on another system's
// Windows.
std::string KnownFolder(REFKNOWNFOLDERID id, const wchar_t* variable) {
  std::string folder;
  PWSTR path = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path != nullptr)
    folder = Utf8(path);
  ::CoTaskMemFree(path);
  if (folder.empty())
    if (const wchar_t* value = ::_wgetenv(variable); value != nullptr) folder = Utf8(value);
  return folder;
}

}  // namespace

WindowsFolders KnownWindowsFolders() {
  WindowsFolders known;
  known.ProgramFiles = KnownFolder(FOLDERID_ProgramFiles, L"ProgramFiles");
  known.ProgramFilesX86 = KnownFolder(FOLDERID_ProgramFilesX86, L"ProgramFiles(x86)");
  known.AppData = KnownFolder(FOLDERID_RoamingAppData, L"APPDATA");
  known.LocalAppData = KnownFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA");
  return known;
}

}  // namespace kelvoran

#endif  // _WIN32
