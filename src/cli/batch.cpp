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

}  // namespace

int RunBatch(const Options& o, std::FILE* out, std::FILE* err) {
  InstallSignals();
  std::vector<BatchSource> sources;
  for (BatchItem& item : CollectBatch(o.Paths, o.Recursive, o.OutputDir))
    sources.push_back({std::move(item.Source), std::move(item.Relative), std::move(item.Error)});
  const std::vector<PlannedItem> plan = PlanBatch(sources, o.OutputDir);

  // Items that share a backup name run in their order on one worker.
  std::vector<std::vector<size_t>> chains;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].Verdict != ItemResult::Converted) continue;
    if (plan[i].Chain >= chains.size()) chains.resize(plan[i].Chain + 1);
    chains[plan[i].Chain].push_back(i);
  }

  OutputTree outputs(o.OutputDir);
  std::vector<Slot> slots(plan.size());
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<size_t> next_chain{0};
  auto worker = [&] {
    PrivateImageFolder images;  // one per worker: two drawings may hold images of one name
    ConvertOptions options;
    options.Images = &images;
    options.Outputs = &outputs;
    options.DryRun = o.DryRun;
    for (size_t c; (c = next_chain++) < chains.size();) {
      for (size_t i : chains[c]) {
        Slot result;
        if (!g_stop) {
          result.Started = true;
          result.Outcome = ConvertItem(plan[i].Source, plan[i].Output, options);
        }
        std::lock_guard<std::mutex> lock(mutex);
        result.Done = true;
        slots[i] = std::move(result);
        ready.notify_all();
      }
    }
  };
  // Run with the workers the system lets us start; the main thread's own worker always runs.
  int jobs = std::max(1, std::min<int>(o.Jobs, static_cast<int>(chains.size())));
  std::vector<std::thread> threads;
  for (int k = 1; k < jobs; ++k) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  std::thread main_worker;
  bool own_thread = true;
  try {
    main_worker = std::thread(worker);
  } catch (const std::system_error&) {
    own_thread = false;
  }

  // Lines come out in batch order, whichever worker finished first. When the report can
  // no longer be written (its reader went away), no further file is started.
  bool progress = ::isatty(::fileno(err)) && !o.Quiet && plan.size() > 1;
  bool reporting = true;
  size_t converted = 0, skipped = 0, failed = 0;
  auto report = [&](const std::string& line) {
    if (!reporting) return;
    if (std::fprintf(out, "%s\n", line.c_str()) < 0 || std::fflush(out) != 0) {
      reporting = false;
      g_stop = true;
    }
  };
  for (size_t i = 0; i < plan.size(); ++i) {
    ItemOutcome decided;
    const ItemOutcome* outcome = &decided;
    if (plan[i].Verdict != ItemResult::Converted) {
      decided.Result = plan[i].Verdict;
      decided.Reason = plan[i].Reason;
      decided.Format = plan[i].Format;
    } else {
      if (!own_thread && threads.empty()) {
        // Not even one worker could be started: convert on this thread.
        own_thread = true;
        worker();
      }
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return slots[i].Done; });
      if (!slots[i].Started) continue;  // not started after an interruption
      outcome = &slots[i].Outcome;
    }
    switch (outcome->Result) {
      case ItemResult::Converted:
      case ItemResult::Planned: ++converted; break;
      case ItemResult::Skipped: ++skipped; break;
      case ItemResult::Failed:
      case ItemResult::Refused: ++failed; break;
    }
    if (progress) std::fprintf(err, "\r\033[K");
    if (!o.Quiet || outcome->Result == ItemResult::Failed || outcome->Result == ItemResult::Refused)
      report(LineFor(plan[i], *outcome));
    if (progress) std::fprintf(err, "[%zu/%zu] %s", i + 1, plan.size(), PrintablePath(plan[i].Source).c_str());
  }
  if (main_worker.joinable()) main_worker.join();
  for (auto& t : threads) t.join();
  if (progress) std::fprintf(err, "\r\033[K");

  report(std::to_string(converted) + (o.DryRun ? " planned, " : " converted, ") + std::to_string(skipped) +
         " skipped, " + std::to_string(failed) + " failed");
  if (!reporting) {
    std::fprintf(err, "kelvoran-pack: the report could not be written; files not yet started were left alone\n");
    return kExitFailures;
  }
  if (g_stop) {
    std::fprintf(err, "kelvoran-pack: interrupted; files not yet started were left alone\n");
    return kExitFailures;
  }
  return failed > 0 ? kExitFailures : kExitOk;
}

}  // namespace kelvoran::cli
