#include "cli/file_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "cli/path_syntax.h"
#include "util/file_io.h"

namespace kelvoran::cli {

namespace {

struct FolderId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const FolderId&) const = default;
  bool operator<(const FolderId& o) const { return std::pair(Device, Inode) < std::pair(o.Device, o.Inode); }
};

std::string WithReason(const char* what, int error) {
  return std::string(what) + " (" + ErrnoText(error) + ")";
}

std::string Join(const std::string& folder, const std::string& name) {
  return IsSeparator(folder.back(), kSystemPathSyntax) ? folder + name : folder + "/" + name;
}

// The tree is walked through descriptors, each folder opened relative to its parent, so a
// tree deeper than the longest path the system accepts is still walked to the bottom.
class Walker {
 public:
  Walker(bool recursive, std::optional<FolderId> output, const std::function<void(BatchItem&&)>& found,
         FileSystem& fs)
      : recursive_(recursive), output_(output), found_(found), fs_(fs) {}

  // Lists the folder open on fd (found at path, placed at relative) and closes fd.
  void Walk(int fd, const std::string& path, const std::string& relative) {
    FileHandle folder(fd, fs_);
    std::vector<FolderEntry> entries;
    // What was read before a failure is still used; the folder is reported as well.
    if (!fs_.ListOpenFolder(fd, entries)) Found({path, relative, WithReason("cannot read folder", errno)});
    // Each folder's entries are sorted with a '/' after a folder's name, so that walking
    // them in that order gives the byte-wise order of the whole paths ("sub.x/d" before
    // "sub/c") without holding the whole tree to sort it.
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (FolderEntry& e : entries) {
      if (e.Name[0] == '.') continue;  // hidden entries
      const bool folder_entry = recursive_ && IsFolder(fd, e);
      names.push_back(std::move(e.Name));
      if (folder_entry) names.back() += '/';
    }
    entries.clear();
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      if (name.back() == '/') name.pop_back();
      Entry(fd, name, Join(path, name), relative.empty() ? name : relative + "/" + name);
    }
  }

 private:
  bool IsFolder(int folder_fd, const FolderEntry& e) {
    if (e.Type != FolderEntry::Kind::Unknown) return e.Type == FolderEntry::Kind::Folder;
    struct stat st;
    return fs_.StatAt(folder_fd, e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }

  void Found(BatchItem&& item) { found_(std::move(item)); }

  void Entry(int folder_fd, const std::string& name, const std::string& path, const std::string& rel) {
    struct stat st;
    if (fs_.StatAt(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      Found({path, rel, WithReason("cannot examine", errno)});
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!recursive_ || output_ == FolderId{st.st_dev, st.st_ino}) return;
      int fd = fs_.OpenAt(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        Found({path, rel, WithReason("cannot read folder", errno)});
        return;
      }
      Walk(fd, path, rel);
      return;
    }
    // A link stands for the file it leads to; one that leads nowhere is reported.
    if (S_ISLNK(st.st_mode) && fs_.StatAt(folder_fd, name.c_str(), &st, 0) != 0) {
      Found({path, rel, WithReason("cannot examine", errno)});
      return;
    }
    if (!S_ISREG(st.st_mode)) return;
    // The conversion opens files by name, which the system refuses from this length on.
    if (!FitsTheSystem(path, kSystemPathSyntax)) {
      Found({path, rel, "path longer than the system allows (" +
                                     std::to_string(path.size()) + " bytes)"});
      return;
    }
    Found({path, rel, ""});
  }

  bool recursive_;
  std::optional<FolderId> output_;
  const std::function<void(BatchItem&&)>& found_;
  FileSystem& fs_;
};

}  // namespace

void WalkBatch(const std::vector<std::string>& paths, bool recursive, const std::string& output_dir,
               const std::function<void(BatchItem&&)>& found, FileSystem& fs) {
  std::optional<FolderId> output;
  struct stat out_st;
  if (!output_dir.empty() && fs.Stat(output_dir.c_str(), &out_st) == 0 && S_ISDIR(out_st.st_mode))
    output = FolderId{out_st.st_dev, out_st.st_ino};

  std::set<FolderId> walked;  // a folder named a thousand times is walked once
  for (std::string path : paths) {
    path = WithoutTrailingSeparators(std::move(path), kSystemPathSyntax);
    struct stat st;
    if (fs.Stat(path.c_str(), &st) != 0) {
      int error = errno;
      found({path, "", error == ENOENT || error == ENOTDIR ? "no such file or folder"
                                                          : WithReason("cannot examine", error)});
    } else if (S_ISDIR(st.st_mode)) {
      if (!walked.insert({st.st_dev, st.st_ino}).second) {
        found({path, "", "", true});
        continue;
      }
      int fd = fs.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      if (fd < 0) {
        found({path, "", WithReason("cannot read folder", errno)});
        continue;
      }
      Walker(recursive, output, found, fs).Walk(fd, path, "");
    } else if (S_ISREG(st.st_mode)) {
      found({path, LastName(path, kSystemPathSyntax), ""});
    } else {
      found({path, "", "not a regular file"});
    }
  }
}

std::vector<BatchItem> CollectBatch(const std::vector<std::string>& paths, bool recursive,
                                    const std::string& output_dir, FileSystem& fs) {
  std::vector<BatchItem> items;
  WalkBatch(paths, recursive, output_dir, [&](BatchItem&& item) { items.push_back(std::move(item)); }, fs);
  return items;
}

}  // namespace kelvoran::cli
