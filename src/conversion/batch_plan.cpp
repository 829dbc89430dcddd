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
  if (!root_.empty() && !IsPathSeparator(root_.back())) root_ += kPathSeparator;
}

std::optional<FileId> BatchPlanner::Identity(const BatchSource& s) const {
  if (!s.Error.empty() || !MayBeOutputOrBackup(s.Source)) return std::nullopt;
  FileInfo st;
  if (!fs_.Info(s.Source, Links::Follow, st)) return std::nullopt;
  return st.Id;
}

void BatchPlanner::NoteSource(const BatchSource& s, std::optional<FileId> identity) {
  const size_t index = noted_++;
  if (!identity) return;
  if (!sources_.emplace(*identity, Claim{index, s.Source, {}}).second) other_names_.push_back(Claim{index, s.Source, {}});
}

// The real paths of the sources, folded, each kept for the first item that names it.
void BatchPlanner::FoldSources() {
  if (folded_) return;
  folded_ = true;
  auto add = [&](const Claim& c) {
    std::string real;
    if (!fs_.RealPath(c.Source, real)) return;
    auto [kept, added] = folded_sources_.emplace(FoldedName(real), c);
    if (!added && c.Item < kept->second.Item) kept->second = c;
  };
  for (const auto& [id, claim] : sources_) add(claim);
  for (const Claim& claim : other_names_) add(claim);
}

// The source that target names, if any, found being what it leads to: by identity, and in
// a folder that ignores case also by its real path compared without case (a FUSE disk may
// give one file another number under each spelling, so /mnt/EX/a.jww is not known by
// number as /mnt/ex/a.jww).
const BatchPlanner::Claim* BatchPlanner::SourceAt(const std::string& target, const FileInfo& found, bool folded) {
  if (auto hit = sources_.find(found.Id); hit != sources_.end()) return &hit->second;
  std::string real;
  if (!folded || !fs_.RealPath(FolderOf(target).empty() ? "." : FolderOf(target), real)) return nullptr;
  FoldSources();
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

BatchPlanner::SourceLook BatchPlanner::Look(const BatchSource& s) const {
  SourceLook look;
  if (s.Repeat || !s.Error.empty()) return look;
  look.Format = FormatForFileName(s.Source);
  if (!look.Format) return look;
  // One look at the file itself, open: what it is, which file it is, and its signature.
  // A name that cannot be opened is still told apart by what the name leads to.
  FileHandle file(fs_.OpenForReading(s.Source, Links::Follow), fs_);
  look.Opened = file.open();
  look.Known = look.Opened && fs_.InfoOf(file.get(), look.Info);
  look.Error = errno;
  if (!look.Opened) look.Known = fs_.Info(s.Source, Links::Follow, look.Info);
  if (!look.Opened || !look.Known || !look.Info.IsFile()) return look;
  look.HeadRead = ReadFromFile(file.get(), look.Format->SignatureBytes, look.Head, fs_, look.Info.Size);
  look.Error = errno;
  file.Close();
  if (!look.HeadRead || !look.Format->HasSignature(look.Head)) return look;
  // The entry at the output name is looked at once: whether there is a previous output to
  // keep as the backup, and (through it where it is a link) whether it is a source.
  const std::string output = root_ + s.Relative;
  look.OutputThere = fs_.Info(output, Links::DoNotFollow, look.AtOutput);
  if (look.OutputThere && look.AtOutput.IsLink())
    look.OutputFollowed = fs_.Info(output, Links::Follow, look.OutputTarget);
  look.BackupThere = fs_.Info(BackupPathOf(output), Links::Follow, look.AtBackup);
  return look;
}

PlannedItem BatchPlanner::Plan(const BatchSource& s, const SourceLook& look) {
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
  item.Format = look.Format;
  if (!item.Format) return decide(ItemResult::Skipped, Cause::NotADrawing, "not a drawing");
  const FileInfo& st = look.Info;
  if (look.Known) {
    if (!st.IsFile()) return decide(ItemResult::Failed, Cause::NotRegularFile, "not a regular file");
    // A folder and a file in it, a list given twice, a/../a/x.jww: one file, one conversion.
    auto first = sources_.find(st.Id);
    if (first != sources_.end() && first->second.Item != index)
      return decide(ItemResult::Skipped, Cause::NamedTwice,
                    first->second.Source == s.Source ? "named twice"
                                                     : "named twice, first as " + first->second.Source);
  }
  if (!look.Opened || !look.Known || !look.HeadRead)
    return decide(ItemResult::Failed, Cause::CannotOpen, "cannot open the file: " + ErrnoText(look.Error));
  if (!item.Format->HasSignature(look.Head))
    return decide(ItemResult::Skipped, Cause::WrongSignature, std::string("wrong signature for ") + item.Format->Name);

  const std::string backup = BackupPathOf(item.Output);
  const bool fold = IgnoresCase(item.Output);
  for (const bool is_backup : {false, true}) {
    // What the name leads to; a name that leads nowhere is no source.
    const FileInfo* found = is_backup                 ? (look.BackupThere ? &look.AtBackup : nullptr)
                            : !look.OutputThere       ? nullptr
                            : !look.AtOutput.IsLink() ? &look.AtOutput
                            : look.OutputFollowed     ? &look.OutputTarget
                                                      : nullptr;
    if (!found) continue;
    const std::string& target = is_backup ? backup : item.Output;
    const Claim* hit = SourceAt(target, *found, fold);
    if (!hit) continue;
    if (hit->Item == index)
      return decide(ItemResult::Refused, Cause::OutputIsSource, "the output would replace the source file");
    return decide(ItemResult::Refused, Cause::OutputIsOtherSource,
                  "the " + std::string(is_backup ? "backup" : "output") + " would replace " + hit->Source +
                      ", a source of this batch");
  }
  const bool output_exists = look.OutputThere;
  const std::string output_key = fold ? FoldedName(item.Output) : item.Output;
  const std::string backup_key = fold ? FoldedName(backup) : backup;
  if (auto owner = outputs_.find(output_key); owner != outputs_.end())
    return decide(ItemResult::Refused, Cause::OutputTaken,
                  item.Output + " is already the output of " + owner->second.Source +
                      (owner->second.Output != item.Output
                           ? " (written as " + owner->second.Output + "; the output folder takes names that differ "
                             "only in case for one)"
                           : ""));
  if (auto owner = backups_.find(backup_key); output_exists && owner != backups_.end())
    return decide(ItemResult::Refused, Cause::BackupTaken,
                  "its previous output would replace " + backup + ", the backup made for " + owner->second.Source);
  std::string why;
  if (!tree_.Prepare(item.Output, OutputTree::Missing::Allow, why)) return decide(ItemResult::Failed, Cause::OutputFolder, why);
  outputs_.emplace(output_key, Claim{index, s.Source, item.Output});
  if (output_exists) backups_.emplace(backup_key, Claim{index, s.Source, {}});
  item.Chain = chains_.emplace(backup_key, chains_.size()).first->second;
  item.Facts = PlannedFacts{st.Id, st.Size, output_exists};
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
