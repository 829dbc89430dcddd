#include "cli/file_walk.h"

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

std::string WithReason(const char* what, int error) {
  return std::string(what) + " (" + ErrnoText(error) + ")";
}

std::string Join(const std::string& folder, const std::string& name) {
  return IsSeparator(folder.back(), kSystemPathSyntax) ? folder + name : folder + kPathSeparator + name;
}

// The tree is walked through descriptors, each folder opened relative to its parent, so a
// tree deeper than the longest path the system accepts is still walked to the bottom.
class Walker {
 public:
  Walker(bool recursive, std::optional<FileId> output, const std::function<void(BatchItem&&)>& found,
         FileSystem& fs)
      : recursive_(recursive), output_(output), found_(found), fs_(fs) {}

  // Lists the folder open on handle (found at path, placed at relative) and closes it.
  void Walk(SystemHandle handle, const std::string& path, const std::string& relative) {
    FileHandle folder(handle, fs_);
    std::vector<FolderEntry> entries;
    // What was read before a failure is still used; the folder is reported as well.
    if (!fs_.ListOpenFolder(handle, entries)) Found({path, relative, WithReason("cannot read folder", errno)});
    // Each folder's entries are sorted with a '/' after a folder's name, so that walking
    // them in that order gives the byte-wise order of the whole paths ("sub.x/d" before
    // "sub/c") without holding the whole tree to sort it.
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (FolderEntry& e : entries) {
      if (e.Name[0] == '.') continue;  // hidden entries
      const bool folder_entry = recursive_ && IsFolder(handle, e);
      names.push_back(std::move(e.Name));
      if (folder_entry) names.back() += '/';
    }
    entries.clear();
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      if (name.back() == '/') name.pop_back();
      Entry(handle, name, Join(path, name), relative.empty() ? name : relative + kPathSeparator + name);
    }
  }

 private:
  bool IsFolder(SystemHandle folder, const FolderEntry& e) {
    if (e.Type != FileKind::Unknown) return e.Type == FileKind::Folder;
    FileInfo st;
    return fs_.InfoAt(folder, e.Name, Links::DoNotFollow, st) && st.IsFolder();
  }

  void Found(BatchItem&& item) { found_(std::move(item)); }

  void Entry(SystemHandle folder, const std::string& name, const std::string& path, const std::string& rel) {
    FileInfo st;
    if (!fs_.InfoAt(folder, name, Links::DoNotFollow, st)) {
      Found({path, rel, WithReason("cannot examine", errno)});
      return;
    }
    if (st.IsFolder()) {
      if (!recursive_ || output_ == st.Id) return;
      const SystemHandle sub = fs_.OpenFolderAt(folder, name);
      if (sub == kNoHandle) {
        Found({path, rel, WithReason("cannot read folder", errno)});
        return;
      }
      Walk(sub, path, rel);
      return;
    }
    // A link stands for the file it leads to; one that leads nowhere is reported.
    if (st.IsLink() && !fs_.InfoAt(folder, name, Links::Follow, st)) {
      Found({path, rel, WithReason("cannot examine", errno)});
      return;
    }
    if (!st.IsFile()) return;
    // The conversion opens files by name, which the system refuses from this length on.
    if (!FitsTheSystem(path, kSystemPathSyntax)) {
      Found({path, rel, "path longer than the system allows (" +
                                     std::to_string(path.size()) + " bytes)"});
      return;
    }
    Found({path, rel, ""});
  }

  bool recursive_;
  std::optional<FileId> output_;
  const std::function<void(BatchItem&&)>& found_;
  FileSystem& fs_;
};

}  // namespace

void WalkBatch(const std::vector<std::string>& paths, bool recursive, const std::string& output_dir,
               const std::function<void(BatchItem&&)>& found, FileSystem& fs, const std::string& relative_to) {
  std::optional<FileId> output;
  FileInfo out_st;
  if (!output_dir.empty() && fs.Info(output_dir, Links::Follow, out_st) && out_st.IsFolder()) output = out_st.Id;

  std::set<FileId> walked;  // a folder named a thousand times is walked once
  for (std::string path : paths) {
    path = WithOneSeparator(WithoutTrailingSeparators(std::move(path), kSystemPathSyntax), kSystemPathSyntax);
    std::string place;  // where the path's own name or tree goes: "" for the top
    if (!relative_to.empty()) {
      std::string reason;
      if (!PlaceBelow(relative_to, path, kSystemPathSyntax, place, reason)) {
        found({path, "", reason});
        continue;
      }
    }
    FileInfo st;
    if (!fs.Info(path, Links::Follow, st)) {
      int error = errno;
      found({path, "", error == ENOENT || error == ENOTDIR ? "no such file or folder"
                                                          : WithReason("cannot examine", error)});
    } else if (st.IsFolder()) {
      if (!walked.insert(st.Id).second) {
        found({path, "", "", true});
        continue;
      }
      const SystemHandle folder = fs.OpenFolder(path);
      if (folder == kNoHandle) {
        found({path, "", WithReason("cannot read folder", errno)});
        continue;
      }
      Walker(recursive, output, found, fs).Walk(folder, path, place);
    } else if (st.IsFile()) {
      if (relative_to.empty()) found({path, LastName(path, kSystemPathSyntax), ""});
      else if (!place.empty()) found({path, place, ""});
      else found({path, "", "the path of --relative-to itself, a file, which has no place below itself"});
    } else {
      found({path, "", "not a regular file"});
    }
  }
}

std::vector<BatchItem> CollectBatch(const std::vector<std::string>& paths, bool recursive,
                                    const std::string& output_dir, FileSystem& fs,
                                    const std::string& relative_to) {
  std::vector<BatchItem> items;
  WalkBatch(paths, recursive, output_dir, [&](BatchItem&& item) { items.push_back(std::move(item)); }, fs,
            relative_to);
  return items;
}

}  // namespace kelvoran::cli
