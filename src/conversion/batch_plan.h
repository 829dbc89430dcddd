#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/convert.h"
#include "util/file_system.h"

namespace kelvoran {

// One file a batch was asked to convert.
struct BatchSource {
  std::string Source;    // path as found
  std::string Relative;  // its place under the output folder ("a.jww", "sub/a.jww")
  std::string Error;     // set when the file could not even be listed properly
  bool Repeat = false;   // a folder the batch named before; it stands for nothing new
};

// One item of a planned batch. Items whose Verdict is Converted are to be converted; the
// others are decided already (skipped, failed or refused) with their reason.
struct PlannedItem {
  std::string Source;
  std::string Output;
  const FormatRow* Format = nullptr;
  ItemResult Verdict = ItemResult::Converted;
  Cause Why = Cause::None;
  std::string Reason;
  size_t Chain = 0;  // items that share a backup name run in their order, on one worker
  PlannedFacts Facts;  // what the plan found out about an item to convert, for ConvertItem
};

// Plans a batch before any file is touched, one item at a time in batch order, so that a
// batch of a million listed files never holds a million plans. Every output path, and the
// ".BAK" name an existing output would move to, is claimed by at most one item: a later
// item that collides with an earlier one is refused with a reason naming the earlier
// item, so no item's output ever becomes another's backup and no backup of the user's
// previous output is replaced by another's. Names are compared as the output folder's own
// file system compares them: a folder that takes "a.jww" and "A.JWW" for one name (FAT,
// exFAT, NTFS, SMB shares) has them claimed as one. No output or backup may be any source
// of the batch (compared by file identity, so other spellings and links count); a source
// named twice is converted once and its repeats are skipped. Output folders below the
// root that are symbolic links fail their items.
class BatchPlanner {
 public:
  // may_probe: whether the planner may create (and at once remove) a private file in an
  // output folder to learn how it compares names; without, any folder is taken to ignore
  // case, which can only refuse more. output_root ends with '/' or is made to.
  BatchPlanner(const std::string& output_root, FileSystem& fs, bool may_probe = true);

  // First, every source of the batch in order: the planner keeps the identity of those
  // whose name could be an output or a backup (a drawing's name or a ".BAK" one).
  void NoteSource(const BatchSource& source) { NoteSource(source, Identity(source)); }
  // Then every source again, in the same order: its plan.
  PlannedItem Plan(const BatchSource& source) { return Plan(source, Look(source)); }

  // The same in two steps, so that what is looked at on the disk can be looked at ahead,
  // several sources at once on other threads, while the decisions stay in batch order on
  // one: Identity and Look change nothing and use nothing of the planner's but the file
  // system and the output folder's name. A look made ahead is a moment older than the one
  // Plan would make at its turn, as the whole plan is older than the conversions, which
  // look again where it matters (PlannedFacts).
  struct SourceLook {
    const FormatRow* Format = nullptr;  // null: not a drawing by its name, or not listed
    bool Opened = false;
    bool Known = false;  // Info says what the source is: from the open file, else its name
    FileInfo Info;
    bool HeadRead = false;
    ByteString Head;  // the first bytes, as many as the format's signature needs
    int Error = 0;    // why it could not be opened, looked at or read
    // The names of its output and backup, for a source with its format's signature.
    bool OutputThere = false;
    FileInfo AtOutput;            // the entry at the output name, links not followed
    bool OutputFollowed = false;  // where that entry is a link: what it leads to
    FileInfo OutputTarget;
    bool BackupThere = false;
    FileInfo AtBackup;  // what the backup name leads to
  };
  std::optional<FileId> Identity(const BatchSource& source) const;
  void NoteSource(const BatchSource& source, std::optional<FileId> identity);
  SourceLook Look(const BatchSource& source) const;
  PlannedItem Plan(const BatchSource& source, const SourceLook& look);

 private:
  struct Claim {
    size_t Item;
    std::string Source;
    std::string Output;  // as the item spells it
  };
  bool IgnoresCase(const std::string& output);
  const Claim* SourceAt(const std::string& target, const FileInfo& found, bool folded);
  void FoldSources();
  bool ProbeIgnoresCase(const std::string& folder);

  std::string root_;
  FileSystem& fs_;
  bool may_probe_;
  OutputTree tree_;
  size_t noted_ = 0, planned_ = 0;
  std::map<FileId, Claim> sources_;          // source identity -> first item that names it
  std::vector<Claim> other_names_;           // sources of an identity noted before (links)
  // Folded real path -> first item that names it; made when a folder that ignores case
  // first needs it, so a batch on a disk that tells case apart never resolves a path.
  std::map<std::string, Claim> folded_sources_;
  bool folded_ = false;
  std::map<std::string, Claim> outputs_;     // output key -> owning item
  std::map<std::string, Claim> backups_;     // backup key -> item whose existing output moves there
  std::map<std::string, size_t> chains_;     // backup key -> chain
  std::map<std::string, bool> folder_case_;  // existing folder -> whether it ignores case
};

// The whole plan at once, for batches small enough to hold.
std::vector<PlannedItem> PlanBatch(const std::vector<BatchSource>& sources,
                                   const std::string& output_root, FileSystem& fs, bool may_probe = true);

}  // namespace kelvoran
