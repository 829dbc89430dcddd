#pragma once

#include <mutex>
#include <string>

#include "conversion/format_table.h"

namespace kelvoran {

// A private folder for the bound images of one worker, made in parent or else the
// temporary folder ($TMPDIR or /tmp; on Windows %TMP%) with mode 0700 when a file first
// needs it, and removed with everything in it when the object goes. A batch of files
// without images never makes one, so an unusable temporary folder only fails the files
// that need it.
class PrivateImageFolder : public ImageScratch {
 public:
  explicit PrivateImageFolder(FileSystem& fs, std::string parent = {}) : fs_(fs), parent_(std::move(parent)) {}
  ~PrivateImageFolder() override;
  PrivateImageFolder(const PrivateImageFolder&) = delete;
  PrivateImageFolder& operator=(const PrivateImageFolder&) = delete;

  bool Folder(std::string& path, std::string& reason) override;
  FileSystem& Fs() override { return fs_; }

 private:
  FileSystem& fs_;
  std::string parent_;
  std::mutex mutex_;
  std::string path_;
};

// A folder that already exists and that its owner keeps.
class FixedImageFolder : public ImageScratch {
 public:
  FixedImageFolder(std::string path, FileSystem& fs);
  bool Folder(std::string& path, std::string& reason) override;
  FileSystem& Fs() override { return fs_; }

 private:
  std::string path_;
  FileSystem& fs_;
};

}  // namespace kelvoran
