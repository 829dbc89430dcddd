#include "app/batch_convert.h"

#include <cerrno>

#include "conversion/batch_plan.h"
#include "conversion/output_file.h"
#include "util/file_io.h"

namespace kelvoran {

BatchRefusal CheckBatch(bool folder_tree_ready, bool file_list_shown,
                        const std::string& output_folder, const std::string& listed_folder) {
  if (!folder_tree_ready) return BatchRefusal::NoFolderTree;
  if (!file_list_shown) return BatchRefusal::NoFileList;
  if (output_folder.empty()) return BatchRefusal::NoOutputFolder;
  if (output_folder == listed_folder) return BatchRefusal::OutputIsListedFolder;
  return BatchRefusal::None;
}

OutputFolderProblem CheckOutputFolder(const std::string& folder, FileSystem& fs, int* error) {
  // Looked at without its trailing separator, as a name of its own, but through a link:
  // the folder the user chose may be reached through one.
  // A drive's root ("C:\\") keeps its separator.
  std::string path = folder;
  if (path.size() > 1 && IsPathSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
  FileInfo info;
  if (!fs.Info(path, Links::Follow, info)) {
    const int e = errno;
    if (error) *error = e;
    if (e == ENOENT) return OutputFolderProblem::Missing;
    if (e == ENOTDIR) return OutputFolderProblem::NotAFolder;
    return OutputFolderProblem::Unusable;
  }
  if (!info.IsFolder()) return OutputFolderProblem::NotAFolder;
  if (!fs.CanWriteIn(path)) {
    if (error) *error = errno;
    return OutputFolderProblem::NotWritable;
  }
  return OutputFolderProblem::None;
}

BatchJob::BatchJob(std::string listed_folder, std::vector<std::string> names,
                   std::string output_folder, ConvertOptions options)
    : listed_folder_(std::move(listed_folder)),
      names_(std::move(names)),
      output_folder_(std::move(output_folder)),
      options_(options) {}

void BatchJob::Run(const std::function<void(const Step&)>& before_file) {
  FileSystem& fs = options_.Fs ? *options_.Fs : SystemFileSystem();
  std::vector<BatchSource> sources;
  for (const std::string& name : names_) sources.push_back({listed_folder_ + name, name, {}});
  const std::vector<PlannedItem> plan = PlanBatch(sources, output_folder_, fs);
  OutputTree outputs(output_folder_, fs);
  ConversionBuffers buffers;  // kept from file to file
  // The outputs are put in place a group at a time, as the command line's are: each file
  // flushed, then renamed, then each folder flushed once, instead of two flushes for
  // every file, which on a share or a USB disk cost more than the conversion. A file is
  // counted converted only once its group is in place; a stop puts the group in place
  // before the batch ends, and a crash loses at most the group under way: every output
  // name holds its old file or the whole new one, every old output under its name or as
  // its ".BAK".
  OutputGroup group(fs);
  std::vector<size_t> held;  // items whose outputs wait in the group
  held.reserve(plan.size());
  auto put_in_place = [&] {
    const std::vector<OutputGroup::Result>& results = group.Commit();
    for (size_t i : held)
      for (const OutputGroup::Result& r : results)
        if (r.Path == plan[i].Output) SettleCommit(outcomes_[i], r);
    held.clear();
  };
  ConvertOptions options = options_;
  options.Outputs = &outputs;
  options.Group = &group;
  if (!options.Buffers) options.Buffers = &buffers;
  if (options.MemoryLimit == 0) options.MemoryLimit = ConversionMemoryLimit();

  outcomes_.assign(plan.size(), ItemOutcome());
  done_.assign(plan.size(), false);
  Step step;
  for (const PlannedItem& item : plan) step.Total += item.Verdict == ItemResult::Converted;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].Verdict != ItemResult::Converted) {
      outcomes_[i].Result = plan[i].Verdict;
      outcomes_[i].Why = plan[i].Why;
      outcomes_[i].Reason = plan[i].Reason;
      outcomes_[i].Format = plan[i].Format;
      done_[i] = true;
      continue;
    }
    if (stop_) continue;
    ++step.Number;
    step.Source = plan[i].Source;
    step.Output = plan[i].Output;
    if (before_file) before_file(step);
    outcomes_[i] = ConvertItem(plan[i].Source, plan[i].Output, options, &plan[i].Facts);
    done_[i] = true;
    if (outcomes_[i].Result == ItemResult::Converted) held.push_back(i);
    if (group.Due()) put_in_place();
  }
  put_in_place();
}

BatchSummary BatchJob::Summary() const {
  BatchSummary summary;
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    const ItemOutcome& o = outcomes_[i];
    if (!done_[i]) {
      ++summary.NotStarted;
      continue;
    }
    const FailedFile file{names_[i], o.Result, o.Why, o.Reason, o.Error, o.Format};
    switch (o.Result) {
      case ItemResult::Converted:
      case ItemResult::Planned: ++summary.Converted; break;
      case ItemResult::Skipped:
        ++summary.Skipped;
        summary.Skips.push_back(file);
        break;
      case ItemResult::Refused:
        ++summary.Refused;
        summary.Failures.push_back(file);
        break;
      case ItemResult::Failed:
        ++summary.Failed;
        summary.Failures.push_back(file);
        break;
    }
  }
  summary.Stopped = summary.NotStarted > 0;
  return summary;
}

}  // namespace kelvoran
