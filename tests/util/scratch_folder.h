#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/file_io.h"
#include "util/file_system.h"

namespace kelvoran::testing {

// The user's temporary folder, ending with a separator.
inline std::string TemporaryFolder() {
#ifdef _WIN32
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  char utf8[4 * (MAX_PATH + 1)];
  const int size = length ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8, sizeof utf8,
                                                nullptr, nullptr)
                          : 0;
  return size > 0 ? std::string(utf8, static_cast<size_t>(size)) : std::string(".\\");
#else
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/";
#endif
}

#ifdef _WIN32
// A UTF-8 path as the system's own calls take it, for the few things a test does to a disk
// past the seam (links, attributes, a second writer).
inline std::wstring Wide(const std::string& path) {
  std::wstring wide(path.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}
#endif

// A private folder made and removed through the real file system; Path() ends with '/'.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = TemporaryFolder() + "kelvoran-util-test-XXXXXX";
    if (SystemFileSystem().MakeTemporaryFolder(pattern))
      path_ = pattern + "/";
    else
      ADD_FAILURE() << "cannot make a scratch folder in " << TemporaryFolder() << ": " << ErrnoText(errno);
  }
  ~ScratchFolder() {
    if (!path_.empty()) RemoveTree(path_, SystemFileSystem());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }
  // A folder below this one ("a/b" makes both), made through the seam; its path ends with '/'.
  std::string MakeFolder(const std::string& name) const {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      SystemFileSystem().MakeFolder(path_ + name.substr(0, slash), 0777);
    SystemFileSystem().MakeFolder(path_ + name, 0777);
    return path_ + name + "/";
  }

 private:
  std::string path_;
};

inline ByteString FileContent(const std::string& path) {
  ByteString s;
  ReadWholeFile(path, s, SystemFileSystem());
  return s;
}

inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries, SystemFileSystem());
  std::vector<std::string> names;
  for (const FolderEntry& e : entries) names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvoran::testing
