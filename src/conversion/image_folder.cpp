/*
 * Hands out folder paths that image names can be appended to: one class makes its folder once and
 * remembers it until destruction, the other checks at each call that a given folder exists.
 */
#include "conversion/image_folder.h"

#include <cerrno>
#include <vector>

#include "util/file_io.h"
#include "util/temporary_folder.h"

namespace kelvoran {

PrivateImageFolder::~PrivateImageFolder() {
  if (!path_.empty()) RemoveTree(path_, fs_);
}

bool PrivateImageFolder::Folder(std::string& path, std::string& reason) {
  // Held through the making, so that simultaneous first calls end up with one folder.
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) {
    std::string parent = parent_.empty() ? TemporaryFolder() : parent_;
    // "/tmp/" becomes "/tmp", but a lone "/" stays.
    if (parent.size() > 1 && IsPathSeparator(parent.back())) parent.pop_back();
    std::string name = parent + "/kelvoran-pack-XXXXXX";
    if (!fs_.MakeTemporaryFolder(name)) {  // only this user may enter it
      reason = "cannot create a temporary folder for bound images in " + parent + ": " +
               ErrnoText(errno);
      // path_ is still empty, so the next call tries again.
      return false;
    }
    path_ = name + "/";
  }
  path = path_;
  return true;
}

FixedImageFolder::FixedImageFolder(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {
  // An empty path stays empty rather than turning into the root "/".
  if (!path_.empty() && !IsPathSeparator(path_.back())) path_ += '/';
}

bool FixedImageFolder::Folder(std::string& path, std::string& reason) {
  if (!DirectoryExists(path_, fs_)) {
    reason = "the temporary image folder " + path_ + " does not exist";
    return false;
  }
  path = path_;
  return true;
}

}  // namespace kelvoran
