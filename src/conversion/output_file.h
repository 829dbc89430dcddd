#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "conversion/cause.h"
#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran {

// Outputs are written under a temporary name in the output folder and renamed into place,
// so an interrupted conversion never leaves a partial drawing under the output name. The
// temporary name starts with a dot and has no drawing extension, so no listing or batch
// takes it for a drawing. Its writer holds a lock on it until the rename: a temporary
// file that nobody holds locked is a leftover of a run that died, whichever machine or
// container that run was on.
inline constexpr const char* kOutputTempPrefix = ".kelvoran-tmp-";

class OutputGroup;

// Writes data to path through a temporary file that is flushed and renamed over path; the
// folder is flushed after. The file gets permissions less the umask. False with
// the reason when any step fails; no temporary file is then left. With a group, the
// written temporary file is handed to it instead, and put in place by its Commit.
bool WriteOutputFile(const std::string& path, ByteView data, uint32_t permissions, FileSystem& fs,
                     std::string* reason = nullptr, OutputGroup* group = nullptr);

// An output written in pieces, for outputs that are never held whole: Open creates the
// temporary file and holds it, Write appends, Commit flushes it, renames it over path and
// flushes the folder. Anything short of a Commit leaves no temporary file behind. The
// reasons are those of WriteOutputFile.
//
// A previous output at path that is to be kept (KeepAsBackup) leaves its name only in the
// step that gives the name to the new file, so no moment of a crash finds the name empty:
// it is first given its ".BAK" name as a second name (a hard link made under a temporary
// name, renamed over an older backup in one step), and the new file's rename over path
// then takes the old name away. Where the disk keeps one name per file (FAT, exFAT, some
// shares) it is renamed to the backup name right before the new file takes its place.
// A failure before the new file is in place leaves the previous output under its name;
// only a failure of the last rename itself finds the older backup already replaced by
// the previous output.
class OutputFileWriter {
 public:
  explicit OutputFileWriter(FileSystem& fs) : fs_(fs) {}
  ~OutputFileWriter();
  OutputFileWriter(const OutputFileWriter&) = delete;
  OutputFileWriter& operator=(const OutputFileWriter&) = delete;

  bool Open(const std::string& path, uint32_t permissions, std::string* reason);
  bool Write(ByteView data, std::string* reason);
  // What a look at path found (LookAtPreviousOutput): the file the commit keeps as the
  // backup. Without it, a file at path is replaced and not kept.
  void KeepAsBackup(const FileInfo& previous);
  // False with the reason; cause then tells a backup that could not be made
  // (CannotBackUp) from an output that could not be written or put in place (CannotWrite).
  bool Commit(std::string* reason, Cause* cause = nullptr);
  // Hands the written file, still open and held, to group, which puts it in place.
  void CommitWith(OutputGroup& group);

 private:
  bool Abandon(std::string* reason, const std::string& what, int error);

  FileSystem& fs_;
  std::string path_, temp_;
  SystemHandle file_ = kNoHandle;
  uint64_t written_ = 0;
  bool keep_ = false;
  FileInfo previous_;
};

// The outputs of a batch put in place together, so that a batch flushes its folders once
// a group rather than once a file. Each conversion writes its temporary output and hands
// it over still open and locked (no other run sweeps it meanwhile); Commit flushes every
// file of the group, only then puts each in place over its output name, its previous
// output becoming its backup in the same step (as OutputFileWriter::Commit does), and
// then flushes each of their folders once. A crash at any moment therefore leaves each
// output name with its old file or the whole new one, and every old output under its
// name or as its backup: no name is given to a file whose data may not be on the disk
// yet, and none is left empty. A temporary file or name left by a crash is unlocked and
// swept by the next run. One group per worker thread.
class OutputGroup {
 public:
  // A group is due for its commit at max_files files or max_bytes bytes: each file holds
  // a descriptor open, and a crash loses at most one group's work.
  explicit OutputGroup(FileSystem& fs, size_t max_files = 64, uint64_t max_bytes = 64u << 20);
  ~OutputGroup();  // files never committed are removed
  OutputGroup(const OutputGroup&) = delete;
  OutputGroup& operator=(const OutputGroup&) = delete;

  // previous: what stood at path when the file was written, kept as its backup; null
  // when nothing did.
  void Add(SystemHandle file, std::string temp, std::string path, uint64_t bytes,
           const FileInfo* previous = nullptr);
  bool Due() const { return files_.size() >= max_files_ || bytes_ >= max_bytes_; }
  bool Empty() const { return files_.empty(); }

  struct Result {
    std::string Path;     // the output name
    std::string Failure;  // empty when the file is in place, else why it is not
    Cause Why = Cause::None;  // CannotBackUp or CannotWrite with a failure
    int Error = 0;        // the system's error number behind the failure
  };
  // Puts every file in place as described above; the files are then the group's no more.
  // It allocates nothing that the group did not hold already, so a worker that has run
  // out of memory can still put in place what it wrote. The results last until the next
  // Commit.
  const std::vector<Result>& Commit();

 private:
  struct Pending {
    SystemHandle File;
    std::string Temp, Path;
    std::string Backup, Aside;  // empty when nothing is kept; Aside: the backup's name on its way
    FileId Previous;
    bool OtherNames = false;    // the previous output had more names than its own
  };
  FileSystem& fs_;
  size_t max_files_;
  uint64_t max_bytes_;
  uint64_t bytes_ = 0;
  std::vector<Pending> files_;
  std::vector<Result> results_;
  std::string folder_;  // room for a folder's name, reserved ahead: Commit allocates nothing
};

// Removes the temporary outputs in folder that no live writer holds.
void RemoveStaleOutputTemps(const std::string& folder, FileSystem& fs);

// The ".BAK" name of an output: its extension replaced (A.jww -> A.BAK).
std::string BackupPathOf(const std::string& path);

// Moves an existing file at path to its ".BAK" name, replacing an older backup. True when
// nothing was at path or the move succeeded; false with the reason when a file is still
// there, which must then not be replaced.
bool BackupOutputFile(const std::string& path, FileSystem& fs, std::string* reason = nullptr);
// BackupOutputFile's two steps apart. The look (links not followed) answers false with
// the reason when the name cannot be looked at; otherwise there tells whether anything
// stands there, and found what. A conversion looks when its output is written and hands
// what it found to the commit (OutputFileWriter::KeepAsBackup), which keeps it.
bool LookAtPreviousOutput(const std::string& path, FileSystem& fs, bool& there, FileInfo& found,
                          std::string* reason = nullptr);
// Moves what the look found at path to the backup name; false with the reason as above,
// and errno EBUSY when another program kept either file open.
bool MovePreviousOutputAside(const std::string& path, const FileInfo& found, FileSystem& fs,
                             std::string* reason = nullptr);

// The reason for a step that failed because another program kept a file open (errno EBUSY
// from the file system): what ("the file", "the output x.jww") is open in another
// program, named where the system can tell which. errno is left as it was.
std::string HeldOpenReason(const std::string& what, const std::string& path, FileSystem& fs);


// The folders of one batch's outputs below its output folder. Every folder on the way from
// the root to an output is a real folder, never a symbolic link, so nothing is written,
// renamed or deleted outside the output tree; missing folders are created. Each folder is
// swept of stale temporary outputs the first time the batch writes there. Shared by the
// batch's workers.
class OutputTree {
 public:
  // root: the output folder the user named (it may itself be reached through a link);
  // empty when outputs are full paths whose folders must already exist.
  OutputTree(std::string root, FileSystem& fs);

  // What Prepare does with the folders on the way that are not there yet: let them be
  // (a plan, which touches nothing) or make them (a conversion about to write).
  enum class Missing { Allow, Create };
  // Checks the folder of output, making what is missing when asked. False with the reason
  // when a folder on the way is a link or not a folder, or cannot be made. Each folder is
  // looked at once a batch (once for the plan's looks, once for the writes): its outputs
  // would otherwise repeat the same look at the same folders for every file.
  bool Prepare(const std::string& output, Missing missing, std::string& reason);

 private:
  std::string root_;
  FileSystem& fs_;
  std::mutex mutex_;
  std::set<std::string> ready_;    // made and swept: ready for outputs
  std::set<std::string> checked_;  // found whole by a plan's look, for the rest of its looks
};

}  // namespace kelvoran
