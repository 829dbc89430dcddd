#include "conversion/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace kelvoran {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool Fail(std::string* reason, const std::string& what, int error) {
  if (reason) *reason = what + ": " + ErrnoText(error);
  return false;
}

}  // namespace

OutputFileWriter::~OutputFileWriter() {
  if (fd_ >= 0) {
    fs_.Unlink(temp_.c_str());
    fs_.Close(fd_);
  }
}

bool OutputFileWriter::Abandon(std::string* reason, const std::string& what, int error) {
  fs_.Unlink(temp_.c_str());
  fs_.Close(fd_);
  fd_ = -1;
  return Fail(reason, what, error);
}

bool OutputFileWriter::Open(const std::string& path, mode_t mode, std::string* reason) {
  path_ = path;
  const std::string folder = FolderOf(path);
  // The output takes the source's permission bits as a copy would, so a private drawing
  // stays private.
  const int fd = CreateTempFile(folder, kOutputTempPrefix, mode, temp_, fs_);
  if (fd < 0) return Fail(reason, "cannot create the output in " + (folder.empty() ? "." : folder), errno);
  fd_ = fd;
  // Lock before anything is written. A sweep that came between the create and the lock
  // may have removed the name already; the file is then no longer linked, and writing
  // into it would be lost.
  struct stat st;
  if (fs_.Flock(fd_, LOCK_EX | LOCK_NB) != 0) return Abandon(reason, "cannot lock the temporary output", errno);
  if (fs_.Fstat(fd_, &st) != 0 || st.st_nlink == 0)
    return Abandon(reason, "the temporary output was removed by another run", EAGAIN);
  return true;
}

bool OutputFileWriter::Write(ByteView data, std::string* reason) {
  if (!WriteToFd(fd_, data, fs_)) return Abandon(reason, "cannot write the output", errno);
  written_ += data.size();
  return true;
}

void OutputFileWriter::CommitWith(OutputGroup& group) {
  group.Add(fd_, temp_, path_, written_);
  fd_ = -1;
}

bool OutputFileWriter::Commit(std::string* reason) {
  if (fs_.Fsync(fd_) != 0) return Abandon(reason, "cannot flush the output to disk", errno);
  // Success is the result of this rename, never the presence of a name that another
  // process could have created meanwhile.
  if (fs_.Rename(temp_.c_str(), path_.c_str()) != 0)
    return Abandon(reason, "cannot rename the output into place", errno);
  if (fs_.Close(fd_) != 0) {
    // The data were flushed before the rename; a failing close cannot lose them now.
  }
  fd_ = -1;
  FlushFolder(FolderOf(path_).c_str(), fs_);  // the rename itself reaches the disk
  return true;
}

bool WriteOutputFile(const std::string& path, ByteView data, mode_t mode, FileSystem& fs,
                     std::string* reason, OutputGroup* group) {
  OutputFileWriter file(fs);
  if (!file.Open(path, mode, reason) || !file.Write(data, reason)) return false;
  if (!group) return file.Commit(reason);
  file.CommitWith(*group);
  return true;
}

OutputGroup::OutputGroup(FileSystem& fs, size_t max_files, uint64_t max_bytes)
    : fs_(fs), max_files_(std::max<size_t>(max_files, 1)), max_bytes_(max_bytes) {
  // Add and Commit allocate nothing until the group is due.
  files_.reserve(max_files_);
  results_.reserve(max_files_);
}

OutputGroup::~OutputGroup() {
  for (Pending& f : files_) {
    fs_.Unlink(f.Temp.c_str());
    fs_.Close(f.Fd);
  }
}

void OutputGroup::Add(int fd, std::string temp, std::string path, uint64_t bytes) {
  files_.push_back({fd, std::move(temp), std::move(path)});
  bytes_ += bytes;
}

namespace {

std::string_view FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash + 1);
}

}  // namespace

const std::vector<OutputGroup::Result>& OutputGroup::Commit() {
  results_.clear();
  auto abandon = [&](size_t i, const char* what) {
    const int error = errno;
    results_[i].Failure = "out of memory";  // fits the string itself: no allocation
    try {
      results_[i].Failure = std::string(what) + ": " + ErrnoText(error);
    } catch (const std::bad_alloc&) {
    }
    fs_.Unlink(files_[i].Temp.c_str());
    fs_.Close(files_[i].Fd);
    files_[i].Fd = -1;
  };
  results_.resize(files_.size());  // room reserved; the paths are handed over at the end
  // Every file's data first: the device is handed all of them before any name changes.
  for (size_t i = 0; i < files_.size(); ++i)
    if (fs_.Fsync(files_[i].Fd) != 0) abandon(i, "cannot flush the output to disk");
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].Fd < 0) continue;
    if (fs_.Rename(files_[i].Temp.c_str(), files_[i].Path.c_str()) != 0) {
      abandon(i, "cannot rename the output into place");
      continue;
    }
    fs_.Close(files_[i].Fd);  // flushed before the rename: a failing close loses nothing
  }
  // The renames reach the disk with their folders, each folder once. The files are
  // complete under their names by now, so a folder that cannot be flushed does not make a
  // write a failure.
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!results_[i].Failure.empty()) continue;
    const std::string_view folder = FolderPart(files_[i].Path);
    bool seen = false;
    for (size_t k = 0; k < i && !seen; ++k)
      seen = results_[k].Failure.empty() && FolderPart(files_[k].Path) == folder;
    if (seen) continue;
    char name[4096];  // no allocation here, see above
    if (folder.size() >= sizeof name) continue;
    folder.copy(name, folder.size());
    name[folder.size()] = '\0';
    FlushFolder(name, fs_);
  }
  for (size_t i = 0; i < files_.size(); ++i) results_[i].Path.swap(files_[i].Path);
  files_.clear();
  bytes_ = 0;
  return results_;
}

void RemoveStaleOutputTemps(const std::string& folder, FileSystem& fs) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries, fs);
  const std::string prefix = kOutputTempPrefix;
  std::vector<std::string> candidates;
  for (FolderEntry& e : entries)
    if (e.Name.compare(0, prefix.size(), prefix) == 0) candidates.push_back(std::move(e.Name));
  const std::string base = WithSlash(folder);
  for (const std::string& name : candidates) {
    std::string path = base + name;
    int fd = fs.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat held, named;
    // Only a regular file that still carries this name and that no writer holds locked.
    if (fs.Fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && fs.Flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fs.Lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      fs.Unlink(path.c_str());
    fs.Close(fd);
  }
}

std::string BackupPathOf(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string name = NameOf(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return folder + name + ".BAK";
}

bool BackupOutputFile(const std::string& path, FileSystem& fs, std::string* reason) {
  struct stat st;
  if (fs.Lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    return Fail(reason, "cannot look at the previous output " + path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    if (reason) *reason = "a folder stands at the output name " + path;
    return false;
  }
  std::string backup = BackupPathOf(path);
  // rename replaces an older backup in one step, so there is no moment without one.
  if (fs.Rename(path.c_str(), backup.c_str()) != 0)
    return Fail(reason, "cannot move the previous output aside to " + backup, errno);
  return true;
}

OutputTree::OutputTree(std::string root, FileSystem& fs) : root_(WithSlash(std::move(root))), fs_(fs) {}

bool OutputTree::Prepare(const std::string& output, Missing missing, std::string& reason) {
  const bool create = missing == Missing::Create;
  const std::string folder = FolderOf(output);
  std::lock_guard<std::mutex> lock(mutex_);
  if (ready_.count(folder)) return true;
  // The root is the user's own choice and may be reached through a link; every folder
  // below it is looked at as an entry of its own (no trailing slash, so a link is seen
  // as a link and not followed).
  std::string base = folder, rest;
  if (!root_.empty() && folder.compare(0, root_.size(), root_) == 0) {
    base = root_;
    rest = folder.substr(root_.size());
  }
  struct stat st;
  if (fs_.Stat(base.empty() ? "." : base.c_str(), &st) != 0) {
    reason = "cannot use the output folder " + base + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    reason = "the output folder " + base + " is not a folder";
    return false;
  }
  std::string path = base;
  for (size_t start = 0; start < rest.size();) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    path += rest.substr(start, slash - start);
    start = slash + 1;
    if (fs_.Lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        reason = "cannot use the output folder " + path + ": " + ErrnoText(errno);
        return false;
      }
      if (!create) return true;  // made when the first file is written there
      if ((fs_.Mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) || fs_.Lstat(path.c_str(), &st) != 0) {
        reason = "cannot create the output folder " + path + ": " + ErrnoText(errno);
        return false;
      }
    }
    if (S_ISLNK(st.st_mode)) {
      reason = "the output folder " + path + " is a symbolic link; nothing is written through it";
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      reason = "the output folder " + path + " is not a folder";
      return false;
    }
    path += '/';
  }
  if (create) {
    RemoveStaleOutputTemps(folder, fs_);
    ready_.insert(folder);
  }
  return true;
}

}  // namespace kelvoran
