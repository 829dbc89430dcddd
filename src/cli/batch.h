#pragma once

#include <cstdio>

#include "cli/options.h"
#include "util/file_system.h"

namespace kelvoran::cli {

struct BatchStreams {
  std::FILE* Lines = nullptr;   // a line per file and the summary; null: none
  std::FILE* Report = nullptr;  // a JSON object per file and the summary; null: none
  std::FILE* Err = nullptr;     // the progress line when it is a terminal, and why a run stopped
};

// Runs a whole batch as the options say and returns the exit code.
int RunBatch(const Options& options, const BatchStreams& streams, FileSystem& fs);

}  // namespace kelvoran::cli
