#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/options.h"
#include "kelvoran/version.h"
#include "util/std_streams.h"

int main(int argc, char** argv) {
  using namespace kelvoran::cli;
  // With a closed stream there is nowhere to say why, and going on could write into a drawing.
  if (!kelvoran::OpenClosedStandardStreams()) return kExitFailures;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "kelvoran-pack: %s (try --help)\n", error.c_str());
    return kExitUsage;
  }
  if (options.Help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (options.Version) {
    std::printf("kelvoran-pack %s\n", kelvoran::kVersion);
    return kExitOk;
  }
  return RunBatch(options, stdout, stderr);
}
