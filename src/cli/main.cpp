#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  using namespace kelvoran::cli;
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
    std::printf("kelvoran-pack 1.01\n");
    return kExitOk;
  }
  return RunBatch(options, stdout, stderr);
}
