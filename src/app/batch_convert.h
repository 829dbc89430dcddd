#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "conversion/batch_engine.h"
#include "conversion/convert.h"

namespace kelvoran {

// Why the convert button refuses to start, checked in this order.
enum class BatchRefusal {
  None,
  NoFolderTree,          // no search folder was chosen yet
  NoFileList,            // the list holds no file
  NoOutputFolder,        // no output folder was chosen
  OutputIsListedFolder,  // output and listed folder are the same text
};

// The output folder is compared as text, letter case included: a folder that differs
// only in case is taken as another folder.
BatchRefusal CheckBatch(bool folder_tree_ready, bool file_list_shown,
                        const std::string& output_folder, const std::string& listed_folder);

// A file the batch did not convert: it failed, was refused or was skipped.
struct FailedFile {
  std::string Name;  // as listed: file-system bytes
  ItemResult Result = ItemResult::Failed;
  Cause Why = Cause::None;
  std::string Reason;  // English, with the system's own error text
  int Error = 0;       // the system's error number behind a failure to write, or 0
  const FormatRow* Format = nullptr;  // known once the name was taken for a drawing
};

// What a batch did, for the status line and the box that names what it did not convert.
// Refused files (their output would replace the source or another file of the batch) are
// counted apart from the failures: nothing went wrong with them, the batch held them back.
struct BatchSummary {
  int Converted = 0;
  int Skipped = 0;
  int Failed = 0;
  int Refused = 0;
  int NotStarted = 0;    // left alone because the batch was stopped
  bool Stopped = false;  // stopped before its last file
  std::vector<FailedFile> Failures;  // failed and refused, in the order of the rows
  std::vector<FailedFile> Skips;     // skipped, in the order of the rows
};

// The reasons a batch cannot start that only the disk can tell, checked once before the
// first file rather than found again at every file.
enum class OutputFolderProblem { None, Missing, NotAFolder, NotWritable, Unusable };

// Looks at the output folder through fs: it must exist, be a folder (or a link to one)
// and take new files. error receives the system's error number when the folder cannot
// be looked at.
OutputFolderProblem CheckOutputFolder(const std::string& folder, FileSystem& fs, int* error = nullptr);

// One press of the convert button: the named files of the listed folder converted into
// the output folder as one planned batch, on the batch engine's workers (one per core
// unless settings say otherwise). Other extensions and files without their format's
// signature are skipped. Both folders end with a separator. It owns all it works on but
// the file system, so it can run on a thread of its own; only Stop may be called from
// another thread while Run runs.
class BatchJob {
 public:
  struct Step {
    size_t Number = 0;  // 1 for the first file converted
    size_t Total = 0;   // the files to convert, less those the plan already decided
    std::string Source;
    std::string Output;
  };

  // settings.OutputDir is output_folder; settings.ImageParent the folder in which each
  // worker keeps its bound images (the system's temporary folder when empty).
  BatchJob(std::string listed_folder, std::vector<std::string> names, std::string output_folder,
           FileSystem& fs, BatchSettings settings = {});

  // Plans the batch, then converts its files, telling before_file of each one as its
  // conversion begins (on the worker that converts it, so from several threads). Once
  // Stop was called no further file is started; the files under way are finished.
  // Outputs are put in place a group at a time (OutputGroup), each worker's last group
  // when the batch ends or stops.
  void Run(const std::function<void(const Step&)>& before_file = {});
  void Stop() { stop_ = true; }

  // After Run.
  BatchSummary Summary() const;

 private:
  class Observer;
  // What the summary needs of an item.
  struct Outcome {
    bool Done = false;  // the plan decided the item, or its conversion ran
    ItemResult Result = ItemResult::Failed;
    Cause Why = Cause::None;
    std::string Reason;
    int Error = 0;
    const FormatRow* Format = nullptr;
  };

  std::string listed_folder_;
  std::vector<std::string> names_;
  FileSystem& fs_;
  BatchSettings settings_;
  std::vector<Outcome> outcomes_;
  std::atomic<bool> stop_{false};
};

}  // namespace kelvoran
