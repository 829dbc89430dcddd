#include "cli/batch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/file_walk.h"
#include "cli/printable_path.h"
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

std::string PackingMapText(const LayerPacker& p) {
  std::string text;
  for (int g = 0; g < 16; ++g) {
    if (p.GroupUsage[g].NewIndex < 0) continue;
    text += "\n  group " + std::to_string(g) + " -> " + std::to_string(p.GroupUsage[g].NewIndex) + ":";
    const char* sep = " ";
    for (int l = 0; l < 16; ++l) {
      int n = p.LayerUsage[g * 16 + l].NewIndex;
      if (n < 0) continue;
      text += sep + std::string("layer ") + std::to_string(l) + " -> " + std::to_string(n % 16);
      sep = ", ";
    }
  }
  return text.empty() ? "\n  no entities: nothing moves" : text;
}

// The line printed for a file. Names and reasons are quoted when they hold control bytes,
// so one file is always one line.
std::string LineFor(const PlannedItem& item, const ItemOutcome& o) {
  const std::string src = PrintablePath(item.Source);
  switch (o.Result) {
    case ItemResult::Converted: return "converted " + src + " -> " + PrintablePath(item.Output);
    case ItemResult::Planned:
      return "planned " + src + " (" + o.Format->Name + ")" + PackingMapText(o.Packer);
    case ItemResult::Skipped: return "skipped " + src + ": " + PrintablePath(o.Reason);
    case ItemResult::Refused: return "failed " + src + ": refused, " + PrintablePath(o.Reason);
    case ItemResult::Failed: break;
  }
  return "failed " + src + ": " + PrintablePath(o.Reason);
}

struct Slot {
  bool Done = false;
  bool Started = false;
  ItemOutcome Outcome;
};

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

  // The outcome of item i, or null when it was never started (the run was stopped).
  const ItemOutcome* Wait(size_t i) {
    if (threads_.empty()) Work();
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return slots_[i].Done; });
    return slots_[i].Started ? &slots_[i].Outcome : nullptr;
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
          result.Outcome = ConvertItem(plan_[i].Source, plan_[i].Output, options);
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

// The report on out: a line per file in batch order and a summary. When it can no longer
// be written (its reader went away), no further file is started.
class Report {
 public:
  Report(const Options& o, std::FILE* out, std::FILE* err, size_t total)
      : o_(o), out_(out), err_(err), total_(total),
        progress_(::isatty(::fileno(err)) && !o.Quiet && total > 1) {}

  void Item(size_t index, const PlannedItem& item, const ItemOutcome& outcome) {
    bool failed = outcome.Result == ItemResult::Failed || outcome.Result == ItemResult::Refused;
    if (failed) ++failed_;
    else if (outcome.Result == ItemResult::Skipped) ++skipped_;
    else ++done_;
    if (progress_) std::fprintf(err_, "\r\033[K");
    if (!o_.Quiet || failed) Line(LineFor(item, outcome));
    if (progress_) std::fprintf(err_, "[%zu/%zu] %s", index + 1, total_, PrintablePath(item.Source).c_str());
  }

  int Finish() {
    if (progress_) std::fprintf(err_, "\r\033[K");
    Line(std::to_string(done_) + (o_.DryRun ? " planned, " : " converted, ") + std::to_string(skipped_) +
         " skipped, " + std::to_string(failed_) + " failed");
    if (!writing_) {
      std::fprintf(err_, "kelvoran-pack: the report could not be written; files not yet started were left alone\n");
      return kExitFailures;
    }
    if (g_stop) {
      std::fprintf(err_, "kelvoran-pack: interrupted; files not yet started were left alone\n");
      return kExitFailures;
    }
    return failed_ > 0 ? kExitFailures : kExitOk;
  }

 private:
  void Line(const std::string& line) {
    if (!writing_) return;
    if (std::fprintf(out_, "%s\n", line.c_str()) < 0 || std::fflush(out_) != 0) {
      writing_ = false;
      g_stop = true;
    }
  }

  const Options& o_;
  std::FILE* out_;
  std::FILE* err_;
  size_t total_;
  bool progress_;
  bool writing_ = true;
  size_t done_ = 0, skipped_ = 0, failed_ = 0;
};

}  // namespace

int RunBatch(const Options& o, std::FILE* out, std::FILE* err) {
  InstallSignals();
  std::vector<BatchSource> sources;
  for (BatchItem& item : CollectBatch(o.Paths, o.Recursive, o.OutputDir))
    sources.push_back({std::move(item.Source), std::move(item.Relative), std::move(item.Error)});
  const std::vector<PlannedItem> plan = PlanBatch(sources, o.OutputDir);

  Report report(o, out, err, plan.size());
  {
    Workers workers(o, plan);
    for (size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].Verdict != ItemResult::Converted) {
        ItemOutcome decided;
        decided.Result = plan[i].Verdict;
        decided.Why = plan[i].Why;
        decided.Reason = plan[i].Reason;
        decided.Format = plan[i].Format;
        report.Item(i, plan[i], decided);
      } else if (const ItemOutcome* outcome = workers.Wait(i)) {
        report.Item(i, plan[i], *outcome);
      }
    }
  }  // every worker has finished, and its private image folder is gone
  return report.Finish();
}

}  // namespace kelvoran::cli
