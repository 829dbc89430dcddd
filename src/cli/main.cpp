#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/file_list.h"
#include "cli/options.h"
#include "kelvoran/version.h"
#include "util/file_io.h"
#include "util/std_streams.h"

namespace {

using namespace kelvoran::cli;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kelvoran-pack: %s (try --help)\n", message.c_str());
  return kExitUsage;
}

// Nothing has been touched yet when the list or the report cannot be had: the run stops
// as for any other mistake in its arguments.
int SetupError(const std::string& message) {
  std::fprintf(stderr, "kelvoran-pack: %s\n", message.c_str());
  return kExitUsage;
}

}  // namespace

#ifdef _WIN32
// The command line arrives in UTF-16; the program is linked with -municode to start here.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  // With a closed stream there is nowhere to say why, and going on could write into a drawing.
  if (!kelvoran::OpenClosedStandardStreams()) return kExitFailures;
  const ConsoleSession console;
  // The one place the program names the real file system; everything below reaches the
  // disk through it.
  kelvoran::FileSystem& fs = kelvoran::SystemFileSystem();
  Options options;
  std::string error;
  const ProgramArguments arguments(argc, argv);
  if (!arguments.Error().empty()) return SetupError(arguments.Error());
  if (!ParseOptions(arguments.Count(), arguments.Values(), options, error, fs)) return UsageError(error);
  if (options.Help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (options.Version) {
    std::printf("kelvoran-pack %s\n", kelvoran::kVersion);
    return kExitOk;
  }
  if (!options.FilesFrom.empty() && !ReadFileList(options.FilesFrom, options.NullSeparated, options.Paths, error, fs))
    return SetupError(error);

  BatchStreams streams;
  streams.Lines = stdout;
  streams.Err = stderr;
  if (options.ReportPath == "-") {
    streams.Lines = nullptr;  // standard output carries the report alone
    streams.Report = stdout;
  } else if (!options.ReportPath.empty()) {
    const kelvoran::SystemHandle file = fs.OpenForWriting(options.ReportPath, 0666, kelvoran::Links::Follow);
    if (file == kelvoran::kNoHandle || !(streams.Report = kelvoran::StreamFor(file)))
      return SetupError("cannot write the report " + options.ReportPath + ": " + kelvoran::ErrnoText(errno));
  }
  if (streams.Report) WriteLineFeedsAsTheyAre(streams.Report);
  int status = RunBatch(options, streams, fs);
  if (streams.Report && streams.Report != stdout && std::fclose(streams.Report) != 0) {
    std::fprintf(stderr, "kelvoran-pack: the report %s could not be written in full: %s\n",
                 options.ReportPath.c_str(), kelvoran::ErrnoText(errno).c_str());
    return kExitFailures;
  }
  return status;
}
