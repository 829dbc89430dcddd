#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/batch_plan.h"
#include "conversion/convert.h"

namespace kelvoran::cli {

// What the batch adds up to, for the last line of either report.
struct BatchTotals {
  size_t Converted = 0, Planned = 0, Skipped = 0, Failed = 0, Refused = 0;
  size_t NotStarted = 0;  // left alone because the run was stopped
  uint64_t SourceBytes = 0, OutputBytes = 0;
  double Seconds = 0;
  int ExitStatus = 0;
  std::string Stopped;  // why the run stopped early; empty when it ran to its end

  void Add(const ItemOutcome& outcome);
  void Add(ItemResult result, uint64_t source_bytes, uint64_t output_bytes);
};

// The packing map as the dry run prints it, one indented line per used group, with the
// names the drawing gives its groups and layers:
//   group 3 "電気" -> 0: layer 5 "照明" -> 0, layer 9 -> 1
std::string PackingMapText(const LayerPacker& packer, const TableNames& names);

// The line the text report prints for a file; control bytes in names and reasons are
// quoted, so one file is always one line.
std::string TextLine(const PlannedItem& item, const ItemOutcome& outcome);

// "6 converted, 2 skipped, 0 failed" ("planned" for a dry run). A refusal counts as failed.
std::string TextSummary(const BatchTotals& totals, bool dry_run);

// One JSON object on one line (without the line feed), for a file and for the summary.
std::string JsonLine(const PlannedItem& item, const ItemOutcome& outcome, double seconds);
std::string JsonSummary(const BatchTotals& totals);

// "not-a-drawing", ...; null for Cause::None.
const char* CauseName(Cause cause);

}  // namespace kelvoran::cli
