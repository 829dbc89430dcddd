#include "conversion/batch_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include "conversion/output_file.h"
#include "util/file_io.h"

namespace kelvoran {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool IdOf(FileSystem& fs, const std::string& path, FileId& id) {
  struct stat st;
  if (fs.Stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

std::vector<PlannedItem> PlanBatch(const std::vector<BatchSource>& sources,
                                   const std::string& output_root, FileSystem& fs) {
  std::string root = output_root;
  if (!root.empty() && root.back() != '/') root += '/';
  OutputTree tree(root, fs);

  // Every source of the batch, by identity, with the first item that names it.
  std::map<FileId, size_t> source_ids;
  for (size_t i = 0; i < sources.size(); ++i) {
    FileId id;
    if (sources[i].Error.empty() && IdOf(fs, sources[i].Source, id)) source_ids.emplace(id, i);
  }

  std::vector<PlannedItem> plan(sources.size());
  std::map<std::string, size_t> outputs;  // output path -> owning item
  std::map<std::string, size_t> backups;  // backup name -> item whose existing output moves there
  std::map<std::string, size_t> chains;   // backup name -> chain
  for (size_t i = 0; i < sources.size(); ++i) {
    const BatchSource& s = sources[i];
    PlannedItem& item = plan[i];
    item.Source = s.Source;
    item.Output = root + s.Relative;
    auto decide = [&](ItemResult verdict, Cause why, std::string reason) {
      item.Verdict = verdict;
      item.Why = why;
      item.Reason = std::move(reason);
    };
    if (!s.Error.empty()) {
      decide(ItemResult::Failed, Cause::NotListed, s.Error);
      continue;
    }
    item.Format = FormatForFileName(s.Source);
    if (!item.Format) {
      decide(ItemResult::Skipped, Cause::NotADrawing, "not a drawing");
      continue;
    }
    struct stat st;
    if (fs.Stat(s.Source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      decide(ItemResult::Failed, Cause::NotRegularFile, "not a regular file");
      continue;
    }
    ByteString head;
    if (!ReadFilePrefix(s.Source, item.Format->SignatureBytes, head, fs)) {
      decide(ItemResult::Failed, Cause::CannotOpen, "cannot open the file: " + ErrnoText(errno));
      continue;
    }
    if (!item.Format->HasSignature(head)) {
      decide(ItemResult::Skipped, Cause::WrongSignature, std::string("wrong signature for ") + item.Format->Name);
      continue;
    }

    const std::string backup = BackupPathOf(item.Output);
    FileId id;
    bool refused = false;
    for (const std::string& target : {item.Output, backup}) {
      if (!IdOf(fs, target, id)) continue;
      auto hit = source_ids.find(id);
      if (hit == source_ids.end()) continue;
      decide(ItemResult::Refused, hit->second == i ? Cause::OutputIsSource : Cause::OutputIsOtherSource,
             hit->second == i ? "the output would replace the source file"
                                      : "the " + std::string(target == backup ? "backup" : "output") +
                                            " would replace " + sources[hit->second].Source +
                                            ", a source of this batch");
      refused = true;
      break;
    }
    if (refused) continue;
    if (auto owner = outputs.find(item.Output); owner != outputs.end()) {
      decide(ItemResult::Refused, Cause::OutputTaken, item.Output + " is already the output of " + sources[owner->second].Source);
      continue;
    }
    const bool output_exists = fs.Lstat(item.Output.c_str(), &st) == 0;
    if (auto owner = backups.find(backup); output_exists && owner != backups.end()) {
      decide(ItemResult::Refused, Cause::BackupTaken, "its previous output would replace " + backup + ", the backup made for " +
                                      sources[owner->second].Source);
      continue;
    }
    std::string why;
    if (!tree.Prepare(item.Output, false, why)) {
      decide(ItemResult::Failed, Cause::OutputFolder, why);
      continue;
    }
    outputs.emplace(item.Output, i);
    if (output_exists) backups.emplace(backup, i);
    item.Chain = chains.emplace(backup, chains.size()).first->second;
  }
  return plan;
}

}  // namespace kelvoran
