#pragma once

#include <cstdio>

#include "cli/options.h"

namespace kelvoran::cli {

// Runs a whole batch as the options say: one line per file on out, progress on err when
// err is a terminal, a summary line last. Returns the exit code.
int RunBatch(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace kelvoran::cli
