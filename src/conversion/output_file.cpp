#include "conversion/output_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace kelvoran {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && !IsPathSeparator(folder.back())) folder += '/';
  return folder;
}

// How much of a large output is written before its writing back to the disk is begun.
constexpr uint64_t kEarlyFlushStep = 8 << 20;

bool Fail(std::string* reason, const std::string& what, int error) {
  if (reason) *reason = what + ": " + ErrnoText(error);
  return false;
}

}  // namespace

OutputFileWriter::~OutputFileWriter() {
  if (file_ != kNoHandle) fs_.Discard(file_, temp_);
}

bool OutputFileWriter::Abandon(std::string* reason, const std::string& what, int error) {
  fs_.Discard(file_, temp_);
  file_ = kNoHandle;
  Fail(reason, what, error);
  errno = error;  // for the caller, whatever the discard left there
  return false;
}

bool OutputFileWriter::Open(const std::string& path, uint32_t permissions, std::string* reason) {
  path_ = path;
  const std::string folder = FolderOf(path);
  // The output takes the source's permission bits as a copy would, so a private drawing
  // stays private. The temporary file is held before anything is written, so no sweep
  // of another run takes it for a leftover.
  const SystemHandle file = CreateTempFile(folder, kOutputTempPrefix, permissions, temp_, fs_);
  if (file == kNoHandle)
    return Fail(reason, "cannot create the output in " + (folder.empty() ? "." : folder), errno);
  file_ = file;
  return true;
}

bool OutputFileWriter::Write(ByteView data, std::string* reason) {
  if (!WriteToFile(file_, data, fs_)) return Abandon(reason, "cannot write the output", errno);
  // A large output is sent on its way to the disk every few megabytes while the rest is
  // still being converted, so that its flush at the end waits for the last piece only
  // rather than for the whole file: the disk works while the processor does.
  if ((written_ + data.size()) / kEarlyFlushStep != written_ / kEarlyFlushStep) fs_.BeginFlush(file_);
  written_ += data.size();
  return true;
}

void OutputFileWriter::CommitWith(OutputGroup& group) {
  fs_.BeginFlush(file_);  // the group's Flush finds it on its way to the disk
  group.Add(file_, temp_, path_, written_);
  file_ = kNoHandle;
}

bool OutputFileWriter::Commit(std::string* reason) {
  if (!fs_.Flush(file_)) return Abandon(reason, "cannot flush the output to disk", errno);
  // Success is the result of this rename, never the presence of a name that another
  // process could have created meanwhile.
  if (!fs_.PutInPlace(file_, temp_, path_)) return Abandon(reason, "cannot rename the output into place", errno);
  fs_.Close(file_);  // the data were flushed before the rename; a failing close cannot lose them now
  file_ = kNoHandle;
  FlushFolder(FolderOf(path_), fs_);  // the rename itself reaches the disk
  return true;
}

bool WriteOutputFile(const std::string& path, ByteView data, uint32_t permissions, FileSystem& fs,
                     std::string* reason, OutputGroup* group) {
  OutputFileWriter file(fs);
  if (!file.Open(path, permissions, reason) || !file.Write(data, reason)) return false;
  if (!group) return file.Commit(reason);
  file.CommitWith(*group);
  return true;
}

OutputGroup::OutputGroup(FileSystem& fs, size_t max_files, uint64_t max_bytes)
    : fs_(fs), max_files_(std::max<size_t>(max_files, 1)), max_bytes_(max_bytes) {
  // Add and Commit allocate nothing until the group is due.
  files_.reserve(max_files_);
  results_.reserve(max_files_);
  folder_.reserve(4096);
}

OutputGroup::~OutputGroup() {
  for (Pending& f : files_) fs_.Discard(f.File, f.Temp);
}

void OutputGroup::Add(SystemHandle file, std::string temp, std::string path, uint64_t bytes) {
  files_.push_back({file, std::move(temp), std::move(path)});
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
    results_[i].Error = error;
    results_[i].Failure = "out of memory";  // fits the string itself: no allocation
    try {
      results_[i].Failure = std::string(what) + ": " + ErrnoText(error);
    } catch (const std::bad_alloc&) {
    }
    fs_.Discard(files_[i].File, files_[i].Temp);
    files_[i].File = kNoHandle;
  };
  results_.resize(files_.size());  // room reserved; the paths are handed over at the end
  // Every file's data first: the device is handed all of them before any name changes.
  for (size_t i = 0; i < files_.size(); ++i)
    if (!fs_.Flush(files_[i].File)) abandon(i, "cannot flush the output to disk");
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].File == kNoHandle) continue;
    if (!fs_.PutInPlace(files_[i].File, files_[i].Temp, files_[i].Path)) {
      abandon(i, "cannot rename the output into place");
      continue;
    }
    fs_.Close(files_[i].File);  // flushed before the rename: a failing close loses nothing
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
    if (folder.size() > folder_.capacity()) continue;  // no allocation here, see above
    folder_.assign(folder);
    FlushFolder(folder_, fs_);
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
  for (const std::string& name : candidates) fs.RemoveIfAbandoned(base + name);
}

std::string BackupPathOf(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string name = NameOf(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return folder + name + ".BAK";
}

bool LookAtPreviousOutput(const std::string& path, FileSystem& fs, bool& there, FileInfo& found,
                          std::string* reason) {
  there = fs.Info(path, Links::DoNotFollow, found);
  if (there || errno == ENOENT) return true;
  return Fail(reason, "cannot look at the previous output " + path, errno);
}

bool MovePreviousOutputAside(const std::string& path, const FileInfo& found, FileSystem& fs, std::string* reason) {
  if (found.IsFolder()) {
    if (reason) *reason = "a folder stands at the output name " + path;
    return false;
  }
  std::string backup = BackupPathOf(path);
  // rename replaces an older backup in one step, so there is no moment without one.
  if (fs.Move(path, backup)) return true;
  const int error = errno;
  if (reason) {
    FileInfo old_backup;
    if (error == EBUSY) {
      // Either name may be the one held; the one whose holder the system names is said.
      const std::string output_holder = fs.HolderOf(path);
      const std::string backup_holder = output_holder.empty() ? fs.HolderOf(backup) : std::string();
      *reason = !output_holder.empty() ? "another program has the previous output " + path + " open (" +
                                             output_holder + ")"
                : !backup_holder.empty() ? "another program has the backup " + backup + " open (" + backup_holder + ")"
                                         : "another program has the previous output " + path + " or its backup " +
                                               backup + " open";
    } else if (error == EACCES && kReadOnlyMarkKept && (found.Permissions & 0222) == 0) {
      *reason = "the previous output " + path + " is read-only and was left as it is";
    } else if (error == EACCES && kReadOnlyMarkKept && fs.Info(backup, Links::DoNotFollow, old_backup) &&
               (old_backup.Permissions & 0222) == 0) {
      *reason = "the backup " + backup + " is read-only and was left as it is";
    } else {
      Fail(reason, "cannot move the previous output aside to " + backup, error);
    }
  }
  errno = error;
  return false;
}

std::string HeldOpenReason(const std::string& what, const std::string& path, FileSystem& fs) {
  const std::string holder = fs.HolderOf(path);
  return "another program has " + what + " open" + (holder.empty() ? "" : " (" + holder + ")");
}

bool BackupOutputFile(const std::string& path, FileSystem& fs, std::string* reason) {
  bool there = false;
  FileInfo st;
  if (!LookAtPreviousOutput(path, fs, there, st, reason)) return false;
  return !there || MovePreviousOutputAside(path, st, fs, reason);
}

OutputTree::OutputTree(std::string root, FileSystem& fs) : root_(WithSlash(std::move(root))), fs_(fs) {}

bool OutputTree::Prepare(const std::string& output, Missing missing, std::string& reason) {
  const bool create = missing == Missing::Create;
  const std::string folder = FolderOf(output);
  std::lock_guard<std::mutex> lock(mutex_);
  if (ready_.count(folder) || (!create && checked_.count(folder))) return true;
  // The root is the user's own choice and may be reached through a link; every folder
  // below it is looked at as an entry of its own (no trailing slash, so a link is seen
  // as a link and not followed).
  std::string base = folder, rest;
  if (!root_.empty() && folder.compare(0, root_.size(), root_) == 0) {
    base = root_;
    rest = folder.substr(root_.size());
  }
  FileInfo st;
  if (!fs_.Info(base.empty() ? "." : base, Links::Follow, st)) {
    reason = "cannot use the output folder " + base + ": " + ErrnoText(errno);
    return false;
  }
  if (!st.IsFolder()) {
    reason = "the output folder " + base + " is not a folder";
    return false;
  }
  std::string path = base;
  for (size_t start = 0; start < rest.size();) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    path += rest.substr(start, slash - start);
    start = slash + 1;
    if (!fs_.Info(path, Links::DoNotFollow, st)) {
      if (errno != ENOENT) {
        reason = "cannot use the output folder " + path + ": " + ErrnoText(errno);
        return false;
      }
      if (!create) return true;  // made when the first file is written there
      if ((!fs_.MakeFolder(path, 0777) && errno != EEXIST) || !fs_.Info(path, Links::DoNotFollow, st)) {
        reason = "cannot create the output folder " + path + ": " + ErrnoText(errno);
        return false;
      }
    }
    if (st.IsLink()) {
      reason = "the output folder " + path + " is a symbolic link; nothing is written through it";
      return false;
    }
    if (!st.IsFolder()) {
      reason = "the output folder " + path + " is not a folder";
      return false;
    }
    path += '/';
  }
  if (create) {
    RemoveStaleOutputTemps(folder, fs_);
    ready_.insert(folder);
  } else {
    checked_.insert(folder);
  }
  return true;
}

}  // namespace kelvoran
