#include "cli/batch.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/file_walk.h"
#include "cli/item_report.h"
#include "cli/progress.h"
#include "conversion/batch_plan.h"
#include "conversion/convert.h"
#include "conversion/image_folder.h"

namespace kelvoran::cli {

namespace {

// Set by SIGINT, SIGTERM and SIGHUP: no further file is started; the ones under way finish
// (each within a second or so), and what the run made is removed on the way out.
std::atomic<bool> g_stop{false};

extern "C" void OnSignal(int) { g_stop = true; }

void InstallSignals() {
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A reader of the report that went away (| head) ends the report, not the process in the
  // middle of a write; past a file-size limit a write must fail like a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

struct Slot {
  bool Done = false;
  bool Started = false;
  ItemOutcome Outcome;
  double Seconds = 0;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The planned items that are to be converted, grouped into chains that each run on one
// worker in their order (items that share a backup name).
std::vector<std::vector<size_t>> ChainsOf(const std::vector<PlannedItem>& plan) {
  std::vector<std::vector<size_t>> chains;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].Verdict != ItemResult::Converted) continue;
    if (plan[i].Chain >= chains.size()) chains.resize(plan[i].Chain + 1);
    chains[plan[i].Chain].push_back(i);
  }
  return chains;
}

// Converts the planned items on up to o.Jobs workers and hands each outcome over in the
// order of the plan, whichever worker finished first.
class Workers {
 public:
  Workers(const Options& o, const std::vector<PlannedItem>& plan)
      : o_(o), plan_(plan), chains_(ChainsOf(plan)), outputs_(o.OutputDir), slots_(plan.size()) {
    // Run with the workers the system lets us start; when not even one can be started,
    // the items are converted on the reporting thread as it asks for them.
    // Outputs and lines follow the plan's order whatever the number of workers.
    int wanted = o.Jobs > 0 ? o.Jobs : static_cast<int>(std::thread::hardware_concurrency());
    int jobs = std::max(1, std::min<int>(wanted, static_cast<int>(chains_.size())));
    for (int k = 0; k < jobs; ++k) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Workers() {
    for (auto& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The slot of item i once it is done; not Started when the run was stopped first.
  const Slot& Wait(size_t i) {
    if (threads_.empty()) Work();
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slots_[i].Done; });
    return slots_[i];
  }

 private:
  void Work() {
    PrivateImageFolder images;  // one per worker: two drawings may hold images of one name
    OutputGroup group(SystemFileSystem());  // outputs put in place a group at a time
    ConvertOptions options;
    options.Images = &images;
    options.Outputs = &outputs_;
    options.DryRun = o_.DryRun;
    options.Group = &group;
    std::vector<std::pair<size_t, Slot>> held;  // outcomes that wait for their group
    for (size_t c; (c = next_chain_++) < chains_.size();) {
      for (size_t i : chains_[c]) {
        Slot result;
        if (!g_stop) {
          result.Started = true;
          Clock::time_point start = Clock::now();
          result.Outcome = ConvertItem(plan_[i].Source, plan_[i].Output, options);
          result.Seconds = SecondsSince(start);
        }
        held.emplace_back(i, std::move(result));
        if (group.Empty() || group.Due()) Publish(group, held);
      }
    }
    Publish(group, held);
  }

  // Commits the group and hands the held outcomes over, each settled by its output's fate.
  void Publish(OutputGroup& group, std::vector<std::pair<size_t, Slot>>& held) {
    for (const OutputGroup::Result& r : group.Commit())
      for (auto& [i, slot] : held)
        if (plan_[i].Output == r.Path) SettleCommit(slot.Outcome, r);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [i, slot] : held) {
      slot.Done = true;
      slots_[i] = std::move(slot);
    }
    ready_.notify_all();
    held.clear();
  }

  const Options& o_;
  const std::vector<PlannedItem>& plan_;
  const std::vector<std::vector<size_t>> chains_;
  OutputTree outputs_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::atomic<size_t> next_chain_{0};
  std::vector<std::thread> threads_;
};

// Both reports: a line per file in batch order and a summary. When either can no longer be
// written (its reader went away, its disk is full), no further file is started.
class Report {
 public:
  Report(const Options& o, const BatchStreams& streams, ProgressLine& progress)
      : o_(o), streams_(streams), progress_(progress) {}

  void Item(const PlannedItem& item, const ItemOutcome& outcome, double seconds, uint64_t progress_bytes) {
    totals_.Add(outcome);
    bool failed = outcome.Result == ItemResult::Failed || outcome.Result == ItemResult::Refused;
    if (!o_.Quiet || failed) Line(streams_.Lines, TextLine(item, outcome));
    Line(streams_.Report, JsonLine(item, outcome, seconds));
    progress_.FileDone(progress_bytes);
    progress_.Draw();
  }

  int Finish(size_t not_started, double seconds) {
    progress_.Clear();
    totals_.NotStarted = not_started;
    totals_.Seconds = seconds;
    int status = totals_.Failed + totals_.Refused > 0 ? kExitFailures : kExitOk;
    if (!writing_) totals_.Stopped = "a report could not be written";
    else if (g_stop) totals_.Stopped = "interrupted";
    if (!totals_.Stopped.empty()) status = kExitFailures;
    totals_.ExitStatus = status;
    Line(streams_.Lines, TextSummary(totals_, o_.DryRun));
    Line(streams_.Report, JsonSummary(totals_));
    if (!writing_) {
      std::fprintf(streams_.Err, "kelvoran-pack: a report could not be written; files not yet started were left alone\n");
      return kExitFailures;
    }
    if (g_stop) {
      std::fprintf(streams_.Err, "kelvoran-pack: interrupted; files not yet started were left alone\n");
      return kExitFailures;
    }
    return status;
  }

 private:
  void Line(std::FILE* stream, const std::string& line) {
    if (!stream || !writing_) return;
    if (::isatty(::fileno(stream))) progress_.Clear();  // the progress may share its terminal
    if (std::fprintf(stream, "%s\n", line.c_str()) < 0 || std::fflush(stream) != 0) {
      writing_ = false;
      g_stop = true;
    }
  }

  const Options& o_;
  const BatchStreams& streams_;
  ProgressLine& progress_;
  bool writing_ = true;
  BatchTotals totals_;
};

// The progress line's measure of each item: the source's size where it is to be converted.
std::vector<uint64_t> SourceSizes(const std::vector<PlannedItem>& plan) {
  std::vector<uint64_t> sizes(plan.size(), 0);
  for (size_t i = 0; i < plan.size(); ++i) {
    struct stat st;
    if (plan[i].Verdict == ItemResult::Converted && ::stat(plan[i].Source.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      sizes[i] = static_cast<uint64_t>(st.st_size);
  }
  return sizes;
}

}  // namespace

int RunBatch(const Options& o, const BatchStreams& streams) {
  InstallSignals();
  const Clock::time_point start = Clock::now();
  std::vector<BatchSource> sources;
  for (BatchItem& item : CollectBatch(o.Paths, o.Recursive, o.OutputDir))
    sources.push_back({std::move(item.Source), std::move(item.Relative), std::move(item.Error)});
  const std::vector<PlannedItem> plan = PlanBatch(sources, o.OutputDir);

  const bool show_progress = ::isatty(::fileno(streams.Err)) && !o.Quiet && plan.size() > 1;
  std::vector<uint64_t> sizes = show_progress ? SourceSizes(plan) : std::vector<uint64_t>(plan.size(), 0);
  uint64_t total_bytes = 0;
  for (uint64_t size : sizes) total_bytes += size;
  ProgressLine progress(streams.Err, show_progress, plan.size(), total_bytes);
  progress.Draw();

  Report report(o, streams, progress);
  size_t not_started = 0;
  {
    Workers workers(o, plan);
    for (size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].Verdict != ItemResult::Converted) {
        ItemOutcome decided;
        decided.Result = plan[i].Verdict;
        decided.Why = plan[i].Why;
        decided.Reason = plan[i].Reason;
        decided.Format = plan[i].Format;
        report.Item(plan[i], decided, 0, sizes[i]);
      } else if (const Slot& slot = workers.Wait(i); slot.Started) {
        report.Item(plan[i], slot.Outcome, slot.Seconds, sizes[i]);
      } else {
        ++not_started;
      }
    }
  }  // every worker has finished, and its private image folder is gone
  return report.Finish(not_started, SecondsSince(start));
}

}  // namespace kelvoran::cli
