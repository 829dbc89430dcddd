#include "conversion/output_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "util/file_io.h"
#include "util/windows_path.h"

namespace kelvoran {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && !IsPathSeparator(folder.back())) folder += kPathSeparator;
  return folder;
}

// How much of a large output is written before its writing back to the disk is begun.
constexpr uint64_t kEarlyFlushStep = 8 << 20;

bool Fail(std::string* reason, const std::string& what, int error) {
  if (reason) *reason = what + ": " + ErrnoText(error);
  return false;
}

// The second name of a previous output on its way to the backup name: the temporary
// output's own name with a tail that no made name has. It starts as temporary outputs
// do, so a crash that leaves it gets it swept (the sweep removes that name only; the
// file keeps its others), and it is unique in the folder while the temporary file holds
// its name.
std::string AsideNameOf(const std::string& temp) { return temp + "-old"; }

// Errors of a disk that keeps one name per file (or refuses one more for this one): the
// previous output is then renamed to its backup name instead.
bool NoSecondName(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
         error == ENOSYS;
}

// What stood at an output's name, to be kept as its backup.
struct Keep {
  const std::string& Backup;
  const std::string& Aside;
  const FileId& Previous;
  bool OtherNames;
};

// A second name for a previous output is tried this often when another run's sweep took
// it for a leftover between its making and its rename.
constexpr int kAsideTries = 3;

// The reason for a rename refused by another program's handle (EBUSY, after the file
// system's waits) or by the read-only mark, where the system keeps one: the user can act
// on these, and the system's own words would send them to the file's rights. backup_step
// tells the previous output's way to its backup name from the new file's rename over its
// name. Empty for any other refusal, whose reason is the system's error.
std::string RefusalReason(int error, bool backup_step, const std::string& path, const std::string& backup,
                          FileSystem& fs) {
  if (error == EBUSY) {
    if (!backup_step) return HeldOpenReason("the output " + path, path, fs);
    // Either name may be the one held; the one whose holder the system names is said.
    const std::string output_holder = fs.HolderOf(path);
    const std::string backup_holder = output_holder.empty() ? fs.HolderOf(backup) : std::string();
    if (!output_holder.empty()) return "another program has the previous output " + path + " open (" + output_holder + ")";
    if (!backup_holder.empty()) return "another program has the backup " + backup + " open (" + backup_holder + ")";
    return "another program has the previous output " + path + " or its backup " + backup + " open";
  }
  if (error != EACCES || !kReadOnlyMarkKept) return {};
  FileInfo found;
  if (fs.Info(path, Links::DoNotFollow, found) && found.IsFile() && (found.Permissions & 0222) == 0)
    return "the previous output " + path + " is read-only and was left as it is";
  if (!backup.empty() && fs.Info(backup, Links::DoNotFollow, found) && found.IsFile() && (found.Permissions & 0222) == 0)
    return "the backup " + backup + " is read-only and was left as it is";
  return {};
}

// Puts the flushed temporary file in place over path; with keep, the file there becomes
// the backup as OutputFileWriter describes. Cause::None on success; otherwise the cause,
// what failed in what (to be followed by the backup's name when named), and errno set.
// It allocates nothing.
Cause PutInPlaceKeeping(FileSystem& fs, SystemHandle file, const std::string& temp, const std::string& path,
                        const Keep* keep, const char*& what, bool& named) {
  named = false;
  auto failed = [&](Cause why, const char* step, bool names_backup) {
    what = step;
    named = names_backup;
    return why;
  };
  constexpr const char* kBackUp = "cannot move the previous output aside to ";
  constexpr const char* kInPlace = "cannot rename the output into place";
  bool kept = keep == nullptr;
  // A crash between a backup's rename and its output's left the backup a second name of
  // the output: it is kept already (a rename between two names of one file does nothing).
  if (!kept && keep->OtherNames) {
    FileInfo backup;
    kept = fs.Info(keep->Backup, Links::DoNotFollow, backup) && backup.Id == keep->Previous;
  }
  for (int tries = 0; !kept; ++tries) {
    if (tries == kAsideTries) return failed(Cause::CannotBackUp, kBackUp, true);
    if (!fs.Link(path, keep->Aside)) {
      const int error = errno;
      if (error == ENOENT) break;  // nothing at the name any more: nothing to keep
      if (error == EEXIST) {
        fs.RemoveIfAbandoned(keep->Aside);  // a leftover of a run that died
        errno = error;
        continue;
      }
      if (!NoSecondName(error)) return failed(Cause::CannotBackUp, kBackUp, true);
      // One name per file: the name is without a file from this rename to the next.
      if (!fs.Move(path, keep->Backup)) {
        if (errno == ENOENT) break;
        return failed(Cause::CannotBackUp, kBackUp, true);
      }
      if (fs.PutInPlace(file, temp, path)) return Cause::None;
      const int put = errno;
      fs.Move(keep->Backup, path);  // the previous output back under its name
      errno = put;
      return failed(Cause::CannotWrite, kInPlace, false);
    }
    // One step replaces an older backup.
    if (fs.Move(keep->Aside, keep->Backup)) {
      kept = true;
      break;
    }
    const int error = errno;
    fs.Remove(keep->Aside);
    errno = error;
    if (error != ENOENT) return failed(Cause::CannotBackUp, kBackUp, true);
    // Gone: another run's sweep took the second name for a leftover. Made again.
  }
  if (!fs.PutInPlace(file, temp, path)) return failed(Cause::CannotWrite, kInPlace, false);
  return Cause::None;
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

void OutputFileWriter::KeepAsBackup(const FileInfo& previous) {
  keep_ = true;
  previous_ = previous;
}

void OutputFileWriter::CommitWith(OutputGroup& group) {
  fs_.BeginFlush(file_);  // the group's Flush finds it on its way to the disk
  group.Add(file_, temp_, path_, written_, keep_ ? &previous_ : nullptr);
  file_ = kNoHandle;
}

bool OutputFileWriter::Commit(std::string* reason, Cause* cause) {
  if (cause) *cause = Cause::CannotWrite;
  if (!fs_.Flush(file_)) return Abandon(reason, "cannot flush the output to disk", errno);
  const std::string backup = keep_ ? BackupPathOf(path_) : std::string();
  const std::string aside = keep_ ? AsideNameOf(temp_) : std::string();
  const Keep keep{backup, aside, previous_.Id, previous_.LinkCount > 1};
  const char* what = nullptr;
  bool named = false;
  // Success is the result of the rename, never the presence of a name that another
  // process could have created meanwhile.
  if (const Cause c = PutInPlaceKeeping(fs_, file_, temp_, path_, keep_ ? &keep : nullptr, what, named);
      c != Cause::None) {
    const int error = errno;
    if (cause) *cause = error == EBUSY ? Cause::HeldOpen : c;
    std::string refused = RefusalReason(error, named, path_, backup, fs_);
    if (refused.empty()) return Abandon(reason, named ? what + backup : std::string(what), error);
    Abandon(nullptr, what, error);
    if (reason) *reason = std::move(refused);
    return false;
  }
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

void OutputGroup::Add(SystemHandle file, std::string temp, std::string path, uint64_t bytes,
                      const FileInfo* previous) {
  // The names the commit needs are made here: Commit allocates nothing.
  Pending p{file, std::move(temp), std::move(path), {}, {}, {}, false};
  if (previous) {
    p.Backup = BackupPathOf(p.Path);
    p.Aside = AsideNameOf(p.Temp);
    p.Previous = previous->Id;
    p.OtherNames = previous->LinkCount > 1;
  }
  files_.push_back(std::move(p));
  bytes_ += bytes;
}

namespace {

std::string_view FolderPart(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  return std::string_view(path).substr(0, end);
}

}  // namespace

const std::vector<OutputGroup::Result>& OutputGroup::Commit() {
  results_.clear();
  // renaming: the failure was the previous output's way to its backup (named) or the new
  // file's rename, which another program's handle or the read-only mark may have refused.
  auto abandon = [&](size_t i, const char* what, Cause why, bool renaming, const std::string* name = nullptr) {
    const int error = errno;
    results_[i].Error = error;
    results_[i].Why = renaming && error == EBUSY ? Cause::HeldOpen : why;
    results_[i].Failure = "out of memory";  // fits the string itself: no allocation
    try {
      std::string refused =
          renaming ? RefusalReason(error, name != nullptr, files_[i].Path, files_[i].Backup, fs_) : std::string();
      results_[i].Failure =
          !refused.empty() ? std::move(refused) : std::string(what) + (name ? *name : std::string()) + ": " + ErrnoText(error);
    } catch (const std::bad_alloc&) {
    }
    fs_.Discard(files_[i].File, files_[i].Temp);
    files_[i].File = kNoHandle;
  };
  results_.resize(files_.size());  // room reserved; the paths are handed over at the end
  // Every file's data first: the device is handed all of them before any name changes.
  for (size_t i = 0; i < files_.size(); ++i)
    if (!fs_.Flush(files_[i].File)) abandon(i, "cannot flush the output to disk", Cause::CannotWrite, false);
  for (size_t i = 0; i < files_.size(); ++i) {
    Pending& f = files_[i];
    if (f.File == kNoHandle) continue;
    const Keep keep{f.Backup, f.Aside, f.Previous, f.OtherNames};
    const char* what = nullptr;
    bool named = false;
    if (const Cause c = PutInPlaceKeeping(fs_, f.File, f.Temp, f.Path, f.Backup.empty() ? nullptr : &keep, what, named);
        c != Cause::None) {
      abandon(i, what, c, true, named ? &f.Backup : nullptr);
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
    *reason = RefusalReason(error, true, path, backup, fs);
    if (reason->empty()) Fail(reason, "cannot move the previous output aside to " + backup, error);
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
  // A name below the root that the system's other programs could not open (on Windows,
  // one ending in a dot or a space, as a disk written elsewhere may hold): written
  // faithfully, it would be a drawing that neither the CAD program nor the file manager
  // can reach, nor delete.
  const bool below_root = !root_.empty() && output.compare(0, root_.size(), root_) == 0;
  if (std::string problem = PathThisSystemCannotOpen(std::string_view(output).substr(below_root ? root_.size() : 0));
      !problem.empty()) {
    reason = "cannot write the output " + output + ": " + problem;
    return false;
  }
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
    size_t slash = start;
    while (slash < rest.size() && !IsPathSeparator(rest[slash])) ++slash;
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
    path += kPathSeparator;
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
