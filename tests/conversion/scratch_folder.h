#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/file_io.h"
#include "util/temporary_folder.h"

namespace kelvoran::testing {

// A private folder removed with its content; Path() ends with '/'.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string name = TemporaryFolder() + "/kelvoran-pack-test-XXXXXX";
    if (!SystemFileSystem().MakeTemporaryFolder(name)) ADD_FAILURE() << "cannot make a scratch folder";
    path_ = name + "/";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }
  std::string MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(path_ + name);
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

inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvoran::testing
