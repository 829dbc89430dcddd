#include "cli/batch.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/file_walk.h"
#include "cli/item_report.h"
#include "cli/progress.h"
#include "cli/source_list.h"
#include "cli/stop_request.h"
#include "conversion/batch_engine.h"
#include "conversion/batch_plan.h"
#include "conversion/convert.h"

namespace kelvoran::cli {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both reports: a line per file in batch order and a summary. When either can no longer be
// written (its reader went away, its disk is full), no further file is started.
class Report : public BatchObserver {
 public:
  Report(const Options& o, const BatchStreams& streams) : o_(o), streams_(streams) {}

  void Planned(const BatchPlanned& plan) override {
    const bool show = IsTerminal(streams_.Err) && !o_.Quiet && plan.Items > 1;
    progress_.emplace(streams_.Err, show, plan.Items, show ? plan.SourceBytes : 0);
    progress_->Draw();
  }

  // On the worker, while the whole outcome is at hand: the lines are made there, and only
  // they are kept until the item's turn comes.
  void Describe(const PlannedItem& item, const ItemOutcome& outcome, double seconds,
                std::vector<std::string>& notes) override {
    const bool failed = outcome.Result == ItemResult::Failed || outcome.Result == ItemResult::Refused;
    notes.resize(2);
    if ((streams_.Lines && !o_.Quiet) || failed) notes[kText] = TextLine(item, outcome);
    if (streams_.Report) notes[kJson] = JsonLine(item, outcome, seconds);
  }

  void Done(size_t, const PlannedItem& item, const BatchItemDone& f) override {
    if (!f.Started) {
      ++not_started_;
      return;
    }
    totals_.Add(f.Result, f.SourceBytes, f.OutputBytes);
    const bool failed = f.Result == ItemResult::Failed || f.Result == ItemResult::Refused;
    const std::string* text = f.Notes.size() > kText && !f.Notes[kText].empty() ? &f.Notes[kText] : nullptr;
    const std::string* json = f.Notes.size() > kJson && !f.Notes[kJson].empty() ? &f.Notes[kJson] : nullptr;
    if (!o_.Quiet || failed) Line(streams_.Lines, text ? *text : TextLine(item, Outcome(f)));
    if (streams_.Report) Line(streams_.Report, json ? *json : JsonLine(item, Outcome(f), f.Seconds));
    progress_->FileDone(f.PlannedBytes);
    progress_->Draw();
  }

  bool StopRequested() override { return cli::StopRequested(); }

  int Finish(double seconds) {
    if (progress_) progress_->Clear();
    totals_.NotStarted = not_started_;
    totals_.Seconds = seconds;
    int status = totals_.Failed + totals_.Refused > 0 ? kExitFailures : kExitOk;
    if (!writing_) totals_.Stopped = "a report could not be written";
    else if (cli::StopRequested()) totals_.Stopped = "interrupted";
    if (!totals_.Stopped.empty()) status = kExitFailures;
    totals_.ExitStatus = status;
    Line(streams_.Lines, TextSummary(totals_, o_.DryRun));
    Line(streams_.Report, JsonSummary(totals_));
    if (!writing_) {
      std::fprintf(streams_.Err, "kelvoran-pack: a report could not be written; files not yet started were left alone\n");
      return kExitFailures;
    }
    if (cli::StopRequested()) {
      std::fprintf(streams_.Err, "kelvoran-pack: interrupted; files not yet started were left alone\n");
      return kExitFailures;
    }
    return status;
  }

 private:
  static constexpr size_t kText = 0, kJson = 1;  // the notes Describe makes

  // The lines of an item whose worker could not make them, or that the plan decided: what
  // the summary figures say, without the map.
  static ItemOutcome Outcome(const BatchItemDone& f) {
    ItemOutcome o;
    o.Result = f.Result;
    o.Why = f.Why;
    o.Reason = f.Reason;
    o.Format = f.Format;
    o.SourceBytes = f.SourceBytes;
    o.OutputBytes = f.OutputBytes;
    return o;
  }

  void Line(std::FILE* stream, const std::string& line) {
    if (!stream || !writing_) return;
    if (progress_ && IsTerminal(stream)) progress_->Clear();  // the progress may share its terminal
    if (std::fprintf(stream, "%s\n", line.c_str()) < 0 || std::fflush(stream) != 0) {
      writing_ = false;
      RequestStop();
    }
  }

  const Options& o_;
  const BatchStreams& streams_;
  std::optional<ProgressLine> progress_;
  bool writing_ = true;
  size_t not_started_ = 0;
  BatchTotals totals_;
};

}  // namespace

int RunBatch(const Options& o, const BatchStreams& streams, FileSystem& fs) {
  InstallStopRequests();
  const Clock::time_point start = Clock::now();
  SourceList sources;
  WalkBatch(o.Paths, o.Recursive, o.OutputDir, [&](BatchItem&& item) { sources.Add(std::move(item)); }, fs,
            o.RelativeTo);
  BatchSettings settings;
  settings.OutputDir = o.OutputDir;
  settings.DryRun = o.DryRun;
  settings.Workers = o.Jobs;
  Report report(o, streams);
  BatchEngine(sources, settings, fs).Run(report);  // its workers and their image folders are gone then
  const int status = report.Finish(SecondsSince(start));
  SayBatchStopped();
  return status;
}

}  // namespace kelvoran::cli
