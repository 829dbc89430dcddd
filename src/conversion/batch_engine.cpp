#include "conversion/batch_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "conversion/image_folder.h"
#include "util/file_io.h"
#include "util/system_limits.h"

namespace kelvoran {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the machine lets a batch hold, read once at its start.
struct Limits {
  int Workers = 1;
  size_t GroupFiles = 64;  // temporary outputs a worker holds open until its group commits
  uint64_t Memory = 0;     // the most one file may take (ConversionMemoryLimit)
};

// Descriptors a batch keeps besides its workers' (standard streams, the report, the
// planner's look at a folder), and those a worker needs besides its group's outputs (the
// source, a folder being flushed, bound images).
constexpr uint64_t kReservedDescriptors = 32;
constexpr uint64_t kWorkerDescriptors = 8;
// The address space a worker takes: its stack and the room an everyday drawing needs.
constexpr uint64_t kWorkerAddressSpace = 24u << 20;
constexpr uint64_t kBaseAddressSpace = 64u << 20;

// Workers and group sizes from the limits the process runs under (the descriptor limit
// raised to the hard one first).
Limits BatchLimits(int wanted, size_t chains) {
  Limits limits;
  int workers = std::max(1, std::min<int>(wanted, static_cast<int>(std::min<size_t>(chains, 4096))));
  const uint64_t descriptors = OpenFileLimit();
  const uint64_t room = descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 1;
  workers = static_cast<int>(std::clamp<uint64_t>(room / (kWorkerDescriptors + 1), 1, workers));
  // Under an address-space limit every worker's stack counts; more workers than fit only
  // make conversions fail for memory that one worker fewer would have had.
  if (const uint64_t limit = AddressSpaceLimit(); limit != kNoLimit) {
    const uint64_t space = limit > kBaseAddressSpace ? limit - kBaseAddressSpace : 0;
    workers = static_cast<int>(std::clamp<uint64_t>(space / kWorkerAddressSpace, 1, workers));
    LimitMallocArenas();
  }
  limits.Workers = workers;
  limits.Memory = ConversionMemoryLimit();
  const uint64_t per_worker = room / static_cast<uint64_t>(workers);
  limits.GroupFiles = static_cast<size_t>(
      std::clamp<uint64_t>(per_worker > kWorkerDescriptors ? per_worker - kWorkerDescriptors : 1, 1, 64));
  return limits;
}

// Threads that look at the files of a window of sources for the planner, kept for the
// whole plan so that a listing of a million names does not start threads by the thousand.
class Lookers {
 public:
  // threads: this one and threads - 1 helpers, as many as the system lets us start.
  explicit Lookers(int threads) {
    for (int k = 1; k < threads; ++k) {
      try {
        helpers_.emplace_back([this] { Serve(); });
      } catch (...) {
        break;  // fewer helpers, or none: this thread looks at the rest
      }
    }
  }
  ~Lookers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  Lookers(const Lookers&) = delete;
  Lookers& operator=(const Lookers&) = delete;

  // Calls look(i) for each i in [from, to) on every thread at once and returns when all
  // are done. A look that throws (out of memory) is left undone, for the caller to make.
  void Run(size_t from, size_t to, const std::function<void(size_t)>& look) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &look;
      next_ = from;
      to_ = to;
      busy_ = helpers_.size();
      ++round_;
    }
    wake_.notify_all();
    Take(look);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
  }

 private:
  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(size_t)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || round_ != seen; });
        if (quit_) return;
        seen = round_;
        job = job_;
      }
      Take(*job);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_all();
    }
  }
  void Take(const std::function<void(size_t)>& look) noexcept {
    for (size_t i; (i = next_.fetch_add(1)) < to_;) {
      try {
        look(i);
      } catch (...) {
      }
    }
  }

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* job_ = nullptr;
  std::atomic<size_t> next_{0};
  size_t to_ = 0;      // set under the mutex before a round, read by the threads of that round
  size_t busy_ = 0;    // helpers still in this round
  uint64_t round_ = 0;
  bool quit_ = false;
};

// Sources whose files the planner looks at ahead of its decisions at once, and the most
// threads that look (as many as the batch's workers otherwise).
constexpr size_t kLookWindow = 1024;
constexpr int kLookThreads = 8;

// The plan of a whole batch, packed: a decided item keeps its verdict and cause, and its
// reason only when it says more than the cause ("not a drawing" is said by the cause).
// What the planner looks at on the disk (a stat, an open, a read and two more stats for
// every drawing) is looked at on threads threads at once, a window of sources ahead, so
// that a batch of many small drawings does not wait for it on one thread; the decisions
// are the planner's, one after the other in batch order.
class BatchPlan {
 public:
  BatchPlan(const BatchSources& sources, const std::string& output_dir, bool dry_run, int threads, FileSystem& fs)
      : sources_(sources) {
    BatchPlanner planner(output_dir, fs, !dry_run);
    root_ = output_dir;
    if (!root_.empty() && !IsPathSeparator(root_.back())) root_ += kPathSeparator;
    const size_t n = sources.Size();
    Lookers lookers(threads);
    std::vector<std::optional<std::optional<FileId>>> identities;
    for (size_t from = 0; from < n; from += kLookWindow) {
      const size_t to = std::min(n, from + kLookWindow);
      identities.assign(to - from, std::nullopt);
      lookers.Run(from, to, [&](size_t i) { identities[i - from] = planner.Identity(sources.At(i)); });
      for (size_t i = from; i < to; ++i) {
        const BatchSource s = sources.At(i);
        planner.NoteSource(s, identities[i - from] ? *identities[i - from] : planner.Identity(s));
      }
    }
    identities = {};
    std::vector<std::optional<BatchPlanner::SourceLook>> looks;
    std::unordered_map<size_t, size_t> chain_of;  // the planner's chain -> ours
    for (size_t i = 0; i < n; ++i) {
      if (i % kLookWindow == 0) {
        const size_t to = std::min(n, i + kLookWindow);
        looks.assign(to - i, std::nullopt);
        lookers.Run(i, to, [&, from = i](size_t k) { looks[k - from] = planner.Look(sources.At(k)); });
      }
      std::optional<BatchPlanner::SourceLook>& look = looks[i % kLookWindow];
      const BatchSource s = sources.At(i);
      PlannedItem item = look ? planner.Plan(s, *look) : planner.Plan(s);
      look.reset();
      Entry e{item.Format, 0, item.Verdict, item.Why};
      if (item.Verdict == ItemResult::Converted) {
        e.Slot = static_cast<uint32_t>(converted_++);
        facts_.push_back(item.Facts);
        auto [chain, added] = chain_of.emplace(item.Chain, chains_.size());
        if (added) chains_.emplace_back();
        chains_[chain->second].push_back(i);
      } else if (item.Why != Cause::NotADrawing) {
        reasons_.emplace(i, std::move(item.Reason));
      }
      entries_.push_back(e);
    }
  }

  size_t Size() const { return entries_.size(); }
  size_t Converted() const { return converted_; }
  bool ToConvert(size_t i) const { return entries_[i].Verdict == ItemResult::Converted; }
  size_t SlotOf(size_t i) const { return entries_[i].Slot; }
  // Items to convert in chains that each run on one worker in their order (items that
  // share a backup name).
  const std::vector<std::vector<size_t>>& Chains() const { return chains_; }
  // What the planner found out about the item in this slot.
  const PlannedFacts& FactsOf(size_t slot) const { return facts_[slot]; }

  PlannedItem Item(size_t i) const {
    BatchSource s = sources_.At(i);
    const Entry& e = entries_[i];
    PlannedItem item;
    item.Source = std::move(s.Source);
    item.Output = root_ + s.Relative;
    item.Format = e.Format;
    item.Verdict = e.Verdict;
    item.Why = e.Why;
    if (auto reason = reasons_.find(i); reason != reasons_.end()) item.Reason = reason->second;
    else if (e.Why == Cause::NotADrawing) item.Reason = "not a drawing";
    if (e.Verdict == ItemResult::Converted) item.Facts = facts_[e.Slot];
    return item;
  }

 private:
  struct Entry {
    const FormatRow* Format;
    uint32_t Slot;
    ItemResult Verdict;
    Cause Why;
  };
  const BatchSources& sources_;
  std::string root_;
  std::deque<Entry> entries_;
  std::unordered_map<size_t, std::string> reasons_;
  std::vector<std::vector<size_t>> chains_;
  std::deque<PlannedFacts> facts_;  // by slot
  size_t converted_ = 0;
};

// Conversions run side by side, or one alone: a file that failed for want of memory or
// descriptors beside the others is tried once more with the batch to itself.
class Gate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !alone_ && waiting_alone_ == 0; });
    ++running_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_all();
  }
  void EnterAlone() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_alone_;
    changed_.wait(lock, [&] { return running_ == 0 && !alone_; });
    --waiting_alone_;
    alone_ = true;
  }
  void LeaveAlone() {
    std::lock_guard<std::mutex> lock(mutex_);
    alone_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int waiting_alone_ = 0;
  bool alone_ = false;
};

// Converts the planned items on the workers the limits allow and hands each item's outcome
// over in the order of the plan, whichever worker finished first. A worker that runs out
// of memory outside a conversion puts in place what it wrote, gives back what it had not
// begun and ends; the others go on, and when none is left the thread that runs the
// batch converts.
class Workers {
 public:
  Workers(const BatchSettings& settings, const BatchPlan& plan, const Limits& limits, BatchObserver& observer,
          FileSystem& fs)
      : settings_(settings),
        fs_(fs),
        plan_(plan),
        limits_(limits),
        observer_(observer),
        outputs_(settings.OutputDir, fs),
        finished_(plan.Converted()),
        done_(plan.Converted(), 0) {
    requeue_.reserve(plan.Chains().size());
    for (int k = 0; k < limits.Workers; ++k) {
      try {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this] { Work(false); });
        ++live_;
      } catch (const std::exception&) {
        break;  // run with the workers the system lets us start
      }
    }
  }
  ~Workers() {
    for (auto& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The outcome of the item in this slot once it is done; not Started when the run was
  // stopped first. The slot is emptied: its memory goes with the line.
  BatchItemDone Take(size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_[slot]) {
      if (live_ == 0) {
        lock.unlock();
        Work(true);  // no worker is left (or none could start): this thread converts
        lock.lock();
        continue;
      }
      ready_.wait(lock);
    }
    return std::move(finished_[slot]);
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct Held {
    size_t Item;
    bool Started = false;
    PlannedItem Planned;
    ItemOutcome Outcome;
    double Seconds = 0;
  };

  bool NextChain(size_t& chain, size_t& from) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!requeue_.empty()) {
      chain = requeue_.back().first;
      from = requeue_.back().second;
      requeue_.pop_back();
      return true;
    }
    if (next_chain_ >= plan_.Chains().size()) return false;
    chain = next_chain_++;
    from = 0;
    return true;
  }

  void Work(bool last_resort) {
    try {
      Loop(last_resort);
    } catch (...) {
      // Out of memory outside a conversion: this worker ends (Loop has settled or given
      // back everything it took); the batch goes on with the others.
    }
    if (!last_resort) {
      std::lock_guard<std::mutex> lock(mutex_);
      --live_;
    }
    ready_.notify_all();
  }

  void Loop(bool last_resort) {
    size_t chain = kNone, next = 0;
    try {
      PrivateImageFolder images(fs_, settings_.ImageParent);  // one per worker: two drawings may hold images of one name
      OutputGroup group(fs_, limits_.GroupFiles);
      std::vector<Held> held;
      held.reserve(limits_.GroupFiles + 1);
      ConversionBuffers buffers;  // one per worker, kept from file to file
      ConvertOptions options;
      options.Buffers = &buffers;
      options.MemoryLimit = limits_.Memory;
      options.Images = &images;
      options.Outputs = &outputs_;
      options.DryRun = settings_.DryRun;
      options.Group = &group;
      options.MapSourcesFrom = settings_.MapSourcesFrom;
      options.NewConversion = settings_.NewConversion;
      try {
        while (NextChain(chain, next)) {
          const std::vector<size_t>& items = plan_.Chains()[chain];
          while (next < items.size()) {
            // Made in its place, not moved there: an outcome is a map and 272 names.
            held.emplace_back();  // room reserved
            try {
              Held& h = held.back();
              h.Item = items[next];
              h.Planned = plan_.Item(h.Item);
              if (!observer_.StopRequested()) {
                h.Started = true;
                observer_.Starting(started_.fetch_add(1) + 1, plan_.Converted(), h.Planned);
                Convert(options, group, held);
              }
            } catch (...) {
              held.pop_back();  // not begun or not finished: given back with the rest below
              throw;
            }
            ++next;
            if (group.Empty() || group.Due() || held.size() >= limits_.GroupFiles) Publish(group, held);
          }
          chain = kNone;
        }
        Publish(group, held);
      } catch (...) {
        Publish(group, held);  // what was written is put in place and reported
        throw;
      }
    } catch (...) {
      if (chain != kNone) GiveBack(chain, next, last_resort);
      throw;
    }
  }

  // A file that failed for want of memory or descriptors is tried once more, with this
  // worker's own group put in place first and no other conversion running.
  // The item converted is the last one held.
  void Convert(const ConvertOptions& options, OutputGroup& group, std::vector<Held>& held) {
    const Clock::time_point start = Clock::now();
    gate_.Enter();
    Held* h = &held.back();
    h->Outcome = ConvertItem(h->Planned.Source, h->Planned.Output, fs_, options, &h->Planned.Facts);
    gate_.Leave();
    if (h->Outcome.Scarce && h->Outcome.Result == ItemResult::Failed) {
      Publish(group, held, held.size() - 1);  // all but this one
      h = &held.back();
      gate_.EnterAlone();
      h->Outcome = ConvertItem(h->Planned.Source, h->Planned.Output, fs_, options, &h->Planned.Facts);
      gate_.LeaveAlone();
    }
    h->Seconds = SecondsSince(start);
  }

  // The rest of a chain that a worker could not go on with: back to the queue for another
  // worker, or, on the last thread there is, failed.
  void GiveBack(size_t chain, size_t from, bool last_resort) {
    const std::vector<size_t>& items = plan_.Chains()[chain];
    if (from >= items.size()) return;
    if (!last_resort) {
      std::lock_guard<std::mutex> lock(mutex_);
      requeue_.emplace_back(chain, from);  // room reserved: one entry per chain at most
      return;
    }
    for (size_t k = from; k < items.size(); ++k) {
      BatchItemDone f;
      f.Started = true;
      f.Why = Cause::TooLarge;
      f.Reason = "out of memory";  // needs no allocation
      Hand(plan_.SlotOf(items[k]), std::move(f));
    }
  }

  void Hand(size_t slot, BatchItemDone&& f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_[slot] = std::move(f);
      done_[slot] = 1;
    }
    ready_.notify_all();
  }

  // Commits the group and hands the held items over, each settled by its output's fate.
  // It allocates only for the observer's notes, and an item whose notes cannot be made is
  // handed over without them; the observer makes do with the figures.
  // Only the first count items held are handed over; the rest stay held.
  void Publish(OutputGroup& group, std::vector<Held>& held, size_t count = static_cast<size_t>(-1)) noexcept {
    count = std::min(count, held.size());
    const std::vector<OutputGroup::Result>& results = group.Commit();
    for (size_t k = 0; k < count; ++k) {
      Held& h = held[k];
      for (const OutputGroup::Result& r : results) {
        if (r.Path != h.Planned.Output) continue;
        try {
          SettleCommit(h.Outcome, r);
        } catch (const std::bad_alloc&) {
          h.Outcome.Result = ItemResult::Failed;
          h.Outcome.Why = Cause::CannotWrite;
          h.Outcome.Reason = "out of memory";
        }
      }
      BatchItemDone f;
      f.Started = h.Started;
      f.Result = h.Outcome.Result;
      f.Why = h.Outcome.Why;
      f.Error = h.Outcome.Error;
      f.Format = h.Outcome.Format;
      f.SourceBytes = h.Outcome.SourceBytes;
      f.OutputBytes = h.Outcome.OutputBytes;
      f.PlannedBytes = h.Planned.Facts.SourceBytes;
      f.Seconds = h.Seconds;
      if (h.Started) {
        try {
          observer_.Describe(h.Planned, h.Outcome, h.Seconds, f.Notes);
        } catch (const std::bad_alloc&) {
          f.Notes.clear();
        }
      }
      f.Reason = std::move(h.Outcome.Reason);
      Hand(plan_.SlotOf(h.Item), std::move(f));
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
  }

  const BatchSettings& settings_;
  FileSystem& fs_;
  const BatchPlan& plan_;
  const Limits limits_;
  BatchObserver& observer_;
  OutputTree outputs_;
  Gate gate_;
  std::atomic<size_t> started_{0};
  std::vector<BatchItemDone> finished_;
  std::vector<char> done_;
  std::mutex mutex_;
  std::condition_variable ready_;
  size_t next_chain_ = 0;
  std::vector<std::pair<size_t, size_t>> requeue_;  // (chain, first item) given back
  int live_ = 0;
  std::vector<std::thread> threads_;
};


}  // namespace

void BatchEngine::Run(BatchObserver& observer) {
  const int wanted = settings_.Workers > 0 ? settings_.Workers
                                           : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const BatchPlan plan(sources_, settings_.OutputDir, settings_.DryRun, std::clamp(wanted, 1, kLookThreads), fs_);
  BatchPlanned planned;
  planned.Items = plan.Size();
  planned.ToConvert = plan.Converted();
  for (size_t slot = 0; slot < plan.Converted(); ++slot) planned.SourceBytes += plan.FactsOf(slot).SourceBytes;
  observer.Planned(planned);

  Limits limits = BatchLimits(wanted, plan.Chains().size());
  if (settings_.GroupFiles > 0) limits.GroupFiles = std::min(limits.GroupFiles, settings_.GroupFiles);
  Workers workers(settings_, plan, limits, observer, fs_);
  for (size_t i = 0; i < plan.Size(); ++i) {
    if (!plan.ToConvert(i)) {
      const PlannedItem item = plan.Item(i);
      BatchItemDone decided;
      decided.Started = true;
      decided.Decided = true;
      decided.Result = item.Verdict;
      decided.Why = item.Why;
      decided.Reason = item.Reason;
      decided.Format = item.Format;
      observer.Done(i, item, decided);
      continue;
    }
    const BatchItemDone done = workers.Take(plan.SlotOf(i));
    observer.Done(i, plan.Item(i), done);
  }
}  // every worker has finished, and its private image folder is gone

void BackgroundBatch::Start(std::function<void()> batch) {
  Wait();
  try {
    thread_ = std::thread(batch);
  } catch (const std::system_error&) {
    batch();
  }
}

void BackgroundBatch::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kelvoran
