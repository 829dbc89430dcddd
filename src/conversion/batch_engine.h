#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/batch_plan.h"
#include "conversion/convert.h"
#include "util/file_system.h"

namespace kelvoran {

// The files of a batch by their number in it. At is called from several threads at once.
class BatchSources {
 public:
  virtual ~BatchSources() = default;
  virtual size_t Size() const = 0;
  virtual BatchSource At(size_t i) const = 0;
};

// The sources of a batch small enough to hold as they are (the window's selection).
class BatchSourceVector : public BatchSources {
 public:
  explicit BatchSourceVector(std::vector<BatchSource> sources) : sources_(std::move(sources)) {}
  size_t Size() const override { return sources_.size(); }
  BatchSource At(size_t i) const override { return sources_[i]; }

 private:
  std::vector<BatchSource> sources_;
};

struct BatchSettings {
  std::string OutputDir;
  bool DryRun = false;
  int Workers = 0;  // the most conversions side by side; 0: one per core
  // The most outputs a worker's group holds open until it commits; 0: as many as the
  // descriptor limit allows, at most 64.
  size_t GroupFiles = 0;
  // The folder in which each worker makes its private folder for bound images; empty:
  // the system's temporary folder.
  std::string ImageParent;
  uint64_t MapSourcesFrom = ConvertOptions().MapSourcesFrom;
  NewConversionFn NewConversion = nullptr;  // see ConvertOptions
};

// What the plan holds, told before the first item.
struct BatchPlanned {
  size_t Items = 0;
  size_t ToConvert = 0;
  uint64_t SourceBytes = 0;  // of the items to convert, as the plan found them
};

// What became of an item, as the engine hands it over in batch order. A few hundred bytes,
// where the whole outcome (the packing map and 272 names) takes eleven kilobytes: what an
// observer wants of the rest it takes on the worker (BatchObserver::Describe).
struct BatchItemDone {
  bool Started = false;   // false: the batch was stopped before the item's conversion began
  bool Decided = false;   // the plan decided it; it was never converted
  ItemResult Result = ItemResult::Failed;
  Cause Why = Cause::None;
  int Error = 0;
  const FormatRow* Format = nullptr;
  uint64_t SourceBytes = 0, OutputBytes = 0;
  uint64_t PlannedBytes = 0;  // the source's size as the plan found it (0 for a decided item)
  double Seconds = 0;
  std::string Reason;
  std::vector<std::string> Notes;  // what Describe made of the whole outcome; may be empty
};

// What a front end shows of a batch. Every item is handed to Done exactly once, in batch
// order, on the thread that called Run; Starting and Describe come from the workers.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void Planned(const BatchPlanned& plan) { (void)plan; }
  // Before a conversion begins: number counts the conversions begun, from 1, of total.
  virtual void Starting(size_t number, size_t total, const PlannedItem& item) {
    (void)number, (void)total, (void)item;
  }
  // Once a conversion's output is in place (or failed), with the whole outcome: what the
  // observer keeps of it goes into notes. Out of memory (std::bad_alloc) here leaves the
  // notes empty; Done still comes.
  virtual void Describe(const PlannedItem& item, const ItemOutcome& outcome, double seconds,
                        std::vector<std::string>& notes) {
    (void)item, (void)outcome, (void)seconds, (void)notes;
  }
  virtual void Done(size_t index, const PlannedItem& item, const BatchItemDone& done) = 0;
  // Asked before every conversion, on any thread: once true, no further one begins; those
  // under way finish and their groups are put in place.
  virtual bool StopRequested() { return false; }
};

// Plans a batch and converts its items on as many workers as the limits the process runs
// under allow, one group of outputs per worker put in place at a time. A file that failed
// for want of memory or descriptors beside others is tried once more alone. Run blocks
// until every item is handed over; the engine's threads are its own and gone by then.
class BatchEngine {
 public:
  BatchEngine(const BatchSources& sources, BatchSettings settings, FileSystem& fs)
      : sources_(sources), settings_(std::move(settings)), fs_(fs) {}
  void Run(BatchObserver& observer);

 private:
  const BatchSources& sources_;
  BatchSettings settings_;
  FileSystem& fs_;
};

// Runs a batch (a call of BatchEngine::Run, with whatever its front end does around it) on
// a thread of its own, for a front end that must stay live meanwhile: the window paints and
// answers while its drawings convert. So every thread of a batch is started in this
// library, and a front end only says what to run and waits for its end. Where no thread
// can be had, the batch runs at once on the caller's thread, as it would without one.
class BackgroundBatch {
 public:
  BackgroundBatch() = default;
  ~BackgroundBatch() { Wait(); }
  BackgroundBatch(const BackgroundBatch&) = delete;
  BackgroundBatch& operator=(const BackgroundBatch&) = delete;

  void Start(std::function<void()> batch);
  // Blocks until the batch has ended; at once when none was started.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace kelvoran
