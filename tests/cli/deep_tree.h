#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "util/byte_string.h"

namespace kelvoran::testing {

// A chain of folders that may grow past the longest path the system accepts, so it is made,
// filled and removed through descriptors: no call that takes the whole path would work.
class DeepTree {
 public:
  explicit DeepTree(const std::string& root) : path_(root) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    fds_.push_back(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds_.back() < 0) ADD_FAILURE() << "cannot open " << root;
  }
  ~DeepTree() {
    for (size_t level = fds_.size(); level-- > 0;) {
      for (const auto& [at, name] : files_)
        if (at == level) ::unlinkat(fds_[level], name.c_str(), 0);
      ::close(fds_[level]);
      if (level > 0) ::unlinkat(fds_[level - 1], folders_[level - 1].c_str(), AT_REMOVEDIR);
    }
  }
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // Adds levels folders below the current bottom, each named by name_length times 'd'.
  void Descend(int levels, size_t name_length = 200) {
    std::string name(name_length, 'd');
    for (int i = 0; i < levels; ++i) {
      if (::mkdirat(fds_.back(), name.c_str(), 0755) != 0) ADD_FAILURE() << "mkdirat failed";
      int fd = ::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) ADD_FAILURE() << "openat failed";
      fds_.push_back(fd);
      folders_.push_back(name);
      path_ += "/" + name;
    }
  }
  // Writes a file into the bottom folder and answers its full path.
  std::string Put(const std::string& name, ByteView content) {
    int fd = ::openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      ADD_FAILURE() << "cannot write " << name;
    if (fd >= 0) ::close(fd);
    files_.emplace_back(fds_.size() - 1, name);
    return path_ + "/" + name;
  }
  const std::string& Bottom() const { return path_; }

 private:
  std::string path_;
  std::vector<int> fds_;              // one per level, the root first
  std::vector<std::string> folders_;  // folders_[i] is level i + 1's name inside level i
  std::vector<std::pair<size_t, std::string>> files_;
};

}  // namespace kelvoran::testing
