#include "conversion/batch_plan.h"

#include <cerrno>
#include <utility>

#include "conversion/output_file.h"
#include "util/file_io.h"
#include "util/text.h"

namespace kelvoran {

namespace {

// The parent of a folder that ends with '/': "a/b/" -> "a/"; "" at the top.
std::string ParentFolder(const std::string& folder) {
  if (folder.size() <= 1) return {};
  return FolderOf(folder.substr(0, folder.size() - 1));
}

// The name with every ASCII letter in the other case.
std::string SwappedCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Sources whose identity can matter: a name that an output (a drawing's) or a backup
// (".BAK") could also carry.
bool MayBeOutputOrBackup(const std::string& path) {
  return FormatForFileName(path) != nullptr || UpperExtensionOf(path) == ".BAK";
}

}  // namespace

BatchPlanner::BatchPlanner(const std::string& output_root, FileSystem& fs, bool may_probe)
    : root_(output_root), fs_(fs), may_probe_(may_probe), tree_(output_root, fs) {
  if (!root_.empty() && !IsPathSeparator(root_.back())) root_ += '/';
}

void BatchPlanner::NoteSource(const BatchSource& s) {
  const size_t index = noted_++;
  if (!s.Error.empty() || !MayBeOutputOrBackup(s.Source)) return;
  FileInfo st;
  if (!fs_.Info(s.Source, Links::Follow, st)) return;
  sources_.emplace(st.Id, Claim{index, s.Source, {}});
  std::string real;
  if (fs_.RealPath(s.Source, real)) folded_sources_.emplace(FoldedName(real), Claim{index, s.Source, {}});
}

// The source that target names, if any: by identity, and in a folder that ignores case
// also by its real path compared without case (a FUSE disk may give one file another
// number under each spelling, so /mnt/EX/a.jww is not known by number as /mnt/ex/a.jww).
const BatchPlanner::Claim* BatchPlanner::SourceAt(const std::string& target, bool folded) {
  FileInfo t;
  if (!fs_.Info(target, Links::Follow, t)) return nullptr;
  if (auto hit = sources_.find(t.Id); hit != sources_.end()) return &hit->second;
  std::string real;
  if (!folded || !fs_.RealPath(FolderOf(target).empty() ? "." : FolderOf(target), real)) return nullptr;
  if (real.empty() || !IsPathSeparator(real.back())) real += kPathSeparator;  // as the system spells it
  auto hit = folded_sources_.find(FoldedName(real + NameOf(target)));
  return hit == folded_sources_.end() ? nullptr : &hit->second;
}

// Learns from the folder itself whether it takes names that differ only in case for one:
// a private file is created there and looked up with its letters in the other case. The
// name carries the temporary outputs' prefix, so one left by a crash is swept like them.
// Anything short of a clear answer counts as ignoring case: refusing a collision that
// the disk would have allowed loses nothing, missing one loses a drawing.
bool BatchPlanner::ProbeIgnoresCase(const std::string& folder) {
  if (!may_probe_) return true;
  std::string name = folder + kOutputTempPrefix + "XXXXXX";
  // Held, so that another run's sweep leaves it alone while it is looked at.
  const SystemHandle probe = fs_.CreateTemporary(name, 0600);
  if (probe == kNoHandle) return true;
  // Any answer but "no such file" means the other spelling found the probe: no other
  // file carries its random name. Identities are no test here: a FUSE file system may
  // number one file differently under each spelling.
  FileInfo other;
  const std::string swapped = folder + SwappedCase(NameOf(name));
  const bool ignores = fs_.Info(swapped, Links::DoNotFollow, other) || errno != ENOENT;
  fs_.Discard(probe, name);
  return ignores;
}

// Whether the folder an output goes to compares names without regard to case. A folder
// not made yet takes after the nearest one that is there; the answer is kept per folder
// (not per file system: a folder of a Linux disk can be made to ignore case on its own).
bool BatchPlanner::IgnoresCase(const std::string& output) {
  std::string folder = FolderOf(output);
  std::vector<std::string> missing;
  for (;;) {
    if (auto known = folder_case_.find(folder); known != folder_case_.end()) {
      for (const std::string& m : missing) folder_case_.emplace(m, known->second);
      return known->second;
    }
    FileInfo st;
    if (fs_.Info(folder.empty() ? "." : folder, Links::Follow, st)) {
      const bool ignores = !st.IsFolder() || ProbeIgnoresCase(folder);
      folder_case_.emplace(folder, ignores);
      for (const std::string& m : missing) folder_case_.emplace(m, ignores);
      return ignores;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || folder.empty() || folder.size() < root_.size()) return true;
    missing.push_back(folder);
    folder = ParentFolder(folder);
  }
}

PlannedItem BatchPlanner::Plan(const BatchSource& s) {
  const size_t index = planned_++;
  PlannedItem item;
  item.Source = s.Source;
  item.Output = root_ + s.Relative;
  auto decide = [&](ItemResult verdict, Cause why, std::string reason) {
    item.Verdict = verdict;
    item.Why = why;
    item.Reason = std::move(reason);
    return item;
  };
  if (s.Repeat) return decide(ItemResult::Skipped, Cause::NamedTwice, "named twice");
  if (!s.Error.empty()) return decide(ItemResult::Failed, Cause::NotListed, s.Error);
  item.Format = FormatForFileName(s.Source);
  if (!item.Format) return decide(ItemResult::Skipped, Cause::NotADrawing, "not a drawing");
  FileInfo st;
  if (fs_.Info(s.Source, Links::Follow, st)) {
    if (!st.IsFile()) return decide(ItemResult::Failed, Cause::NotRegularFile, "not a regular file");
    // A folder and a file in it, a list given twice, a/../a/x.jww: one file, one conversion.
    auto first = sources_.find(st.Id);
    if (first != sources_.end() && first->second.Item != index)
      return decide(ItemResult::Skipped, Cause::NamedTwice,
                    first->second.Source == s.Source ? "named twice"
                                                     : "named twice, first as " + first->second.Source);
  }
  ByteString head;
  if (!ReadFilePrefix(s.Source, item.Format->SignatureBytes, head, fs_))
    return decide(ItemResult::Failed, Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
  if (!item.Format->HasSignature(head))
    return decide(ItemResult::Skipped, Cause::WrongSignature, std::string("wrong signature for ") + item.Format->Name);

  const std::string backup = BackupPathOf(item.Output);
  const bool fold = IgnoresCase(item.Output);
  for (const std::string& target : {item.Output, backup}) {
    const Claim* hit = SourceAt(target, fold);
    if (!hit) continue;
    if (hit->Item == index)
      return decide(ItemResult::Refused, Cause::OutputIsSource, "the output would replace the source file");
    return decide(ItemResult::Refused, Cause::OutputIsOtherSource,
                  "the " + std::string(target == backup ? "backup" : "output") + " would replace " + hit->Source +
                      ", a source of this batch");
  }
  const std::string output_key = fold ? FoldedName(item.Output) : item.Output;
  const std::string backup_key = fold ? FoldedName(backup) : backup;
  if (auto owner = outputs_.find(output_key); owner != outputs_.end())
    return decide(ItemResult::Refused, Cause::OutputTaken,
                  item.Output + " is already the output of " + owner->second.Source +
                      (owner->second.Output != item.Output
                           ? " (written as " + owner->second.Output + "; the output folder takes names that differ "
                             "only in case for one)"
                           : ""));
  const bool output_exists = fs_.Info(item.Output, Links::DoNotFollow, st);
  if (auto owner = backups_.find(backup_key); output_exists && owner != backups_.end())
    return decide(ItemResult::Refused, Cause::BackupTaken,
                  "its previous output would replace " + backup + ", the backup made for " + owner->second.Source);
  std::string why;
  if (!tree_.Prepare(item.Output, OutputTree::Missing::Allow, why)) return decide(ItemResult::Failed, Cause::OutputFolder, why);
  outputs_.emplace(output_key, Claim{index, s.Source, item.Output});
  if (output_exists) backups_.emplace(backup_key, Claim{index, s.Source, {}});
  item.Chain = chains_.emplace(backup_key, chains_.size()).first->second;
  return item;
}

std::vector<PlannedItem> PlanBatch(const std::vector<BatchSource>& sources, const std::string& output_root,
                                   FileSystem& fs, bool may_probe) {
  BatchPlanner planner(output_root, fs, may_probe);
  for (const BatchSource& s : sources) planner.NoteSource(s);
  std::vector<PlannedItem> plan;
  plan.reserve(sources.size());
  for (const BatchSource& s : sources) plan.push_back(planner.Plan(s));
  return plan;
}

}  // namespace kelvoran
