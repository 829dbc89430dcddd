#pragma once

#include <string>
#include <vector>

#include "util/file_system.h"

namespace kelvoran::cli {

enum ExitCode { kExitOk = 0, kExitFailures = 1, kExitUsage = 2 };

struct Options {
  std::string OutputDir;
  std::vector<std::string> Paths;
  std::string FilesFrom;   // a file listing more PATHs, "-" for standard input; empty: none
  bool NullSeparated = false;
  std::string RelativeTo;  // a folder whose named paths below keep their place; empty: none
  std::string ReportPath;  // where the JSON Lines report goes, "-" for standard output
  bool Recursive = false;
  bool DryRun = false;
  bool Quiet = false;
  bool Help = false;
  bool Version = false;
  int Jobs = 0;  // 0: one worker per core
};

extern const char* const kUsage;

// Parses argv; on a usage error returns false with a one-line message in error. The list
// of --files-from is not read here.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error, FileSystem& fs);

}  // namespace kelvoran::cli
