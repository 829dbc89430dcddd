#include "app/batch_convert.h"

#include <cerrno>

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

BatchJob::BatchJob(std::string listed_folder, std::vector<std::string> names, std::string output_folder,
                   FileSystem& fs, BatchSettings settings)
    : listed_folder_(std::move(listed_folder)), names_(std::move(names)), fs_(fs), settings_(std::move(settings)) {
  settings_.OutputDir = std::move(output_folder);
}

class BatchJob::Observer : public BatchObserver {
 public:
  Observer(BatchJob& job, const std::function<void(const Step&)>& before_file)
      : job_(job), before_file_(before_file) {}

  void Starting(size_t number, size_t total, const PlannedItem& item) override {
    if (!before_file_) return;
    Step step;
    step.Number = number;
    step.Total = total;
    step.Source = item.Source;
    step.Output = item.Output;
    before_file_(step);
  }
  void Done(size_t index, const PlannedItem&, const BatchItemDone& done) override {
    if (!done.Started) return;
    Outcome& o = job_.outcomes_[index];
    o.Done = true;
    o.Result = done.Result;
    o.Why = done.Why;
    o.Reason = done.Reason;
    o.Error = done.Error;
    o.Format = done.Format;
  }
  bool StopRequested() override { return job_.stop_; }

 private:
  BatchJob& job_;
  const std::function<void(const Step&)>& before_file_;
};

void BatchJob::Run(const std::function<void(const Step&)>& before_file) {
  // The outputs are put in place a group at a time, as the command line's are: each file
  // flushed, then renamed, then each folder flushed once, instead of two flushes for
  // every file, which on a share or a USB disk cost more than the conversion. A file is
  // counted converted only once its group is in place; a stop puts the groups in place
  // before the batch ends, and a crash loses at most the groups under way: every output
  // name holds its old file or the whole new one, every old output under its name or as
  // its ".BAK".
  std::vector<BatchSource> sources;
  sources.reserve(names_.size());
  for (const std::string& name : names_) sources.push_back({listed_folder_ + name, name, {}});
  outcomes_.assign(names_.size(), Outcome());
  const BatchSourceVector list(std::move(sources));
  Observer observer(*this, before_file);
  BatchEngine(list, settings_, fs_).Run(observer);
}

BatchSummary BatchJob::Summary() const {
  BatchSummary summary;
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    const Outcome& o = outcomes_[i];
    if (!o.Done) {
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
