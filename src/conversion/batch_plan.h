#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "util/file_system.h"

namespace kelvoran {

// One file a batch was asked to convert.
struct BatchSource {
  std::string Source;    // path as found
  std::string Relative;  // its place under the output folder ("a.jww", "sub/a.jww")
  std::string Error;     // set when the file could not even be listed properly
};

// One item of a planned batch. Items whose Verdict is Converted are to be converted; the
// others are decided already (skipped, failed or refused) with their reason.
struct PlannedItem {
  std::string Source;
  std::string Output;
  const FormatRow* Format = nullptr;
  ItemResult Verdict = ItemResult::Converted;
  Cause Why = Cause::None;
  std::string Reason;
  size_t Chain = 0;  // items that share a backup name run in their order, on one worker
};

// Plans a whole batch before any file is touched. Every output path, and the ".BAK" name
// an existing output would move to, is claimed by at most one item: a later item that
// collides with an earlier one is refused with a reason naming the earlier item, so no
// item's output ever becomes another's backup and no backup of the user's previous output
// is replaced by another's. No output or backup may be any source of the batch (compared
// by file identity, so other spellings and links count). Output folders below the root
// that are symbolic links fail their items. output_root ends with '/' or is made to.
std::vector<PlannedItem> PlanBatch(const std::vector<BatchSource>& sources,
                                   const std::string& output_root,
                                   FileSystem& fs = SystemFileSystem());

}  // namespace kelvoran
