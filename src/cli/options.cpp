/*
 * Turns the argument vector into a filled Options, or into a one-line error that the caller
 * prints. ParseOptions walks the arguments once: paths are collected, options with a value are
 * matched against a table and stored by Apply, and the remaining dash arguments are taken as long
 * flags or as bundled letters through Flag. Checks that involve several options, or the disk
 * through fs, wait until the walk is over, so the order of the options does not matter to them. On
 * failure the Options may be partly filled and must not be used.
 */
#include "cli/options.h"

#include <cstdlib>

#include "cli/path_syntax.h"
#include "conversion/format_table.h"
#include "util/file_io.h"
#include "util/windows_path.h"

namespace kelvoran::cli {

// The spellings here are kept by hand alongside kValueOptions, Flag and the long flags in
// ParseOptions; a new option has to be added in both the text and the parser.
const char* const kUsage =
    "Usage: kelvoran-pack [options] -o OUTPUT_DIR PATH...\n"
    "       kelvoran-pack [options] -o OUTPUT_DIR --files-from LIST [PATH...]\n"
    "Packs the layers of JWW, JWS, JWC and JWK drawings: the used layer groups and\n"
    "the used layers in each are renumbered from 0, and each file is written under\n"
    "its own name into OUTPUT_DIR. An existing output is first moved to its .BAK\n"
    "name. Source files are only read.\n"
    "\n"
    "PATH is a drawing file or a folder; a folder contributes the regular,\n"
    "non-hidden files directly inside it.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR       folder that receives the packed files (must exist)\n"
    "  -r, --recursive        take folders with their whole tree; outputs keep their\n"
    "                         place relative to the folder named\n"
    "  -n, --dry-run          read each file and print its packing map with the\n"
    "                         group and layer names; write nothing\n"
    "  -j, --jobs N           convert N files at once (default: one per core)\n"
    "      --files-from LIST  take more PATHs from the file LIST, one a line\n"
    "                         (\"-\": from standard input)\n"
    "  -0, --null             the names in LIST end with a NUL byte, not a line feed\n"
    "      --relative-to DIR  a PATH below DIR keeps its place relative to DIR, as\n"
    "                         with DIR given and -r: DIR/a/b.jww becomes\n"
    "                         OUTPUT_DIR/a/b.jww; any other PATH, or one with . or\n"
    "                         .. in it, fails\n"
    "      --report FILE      write one JSON object per file and a summary to FILE\n"
    "                         (\"-\": to standard output, in place of the lines)\n"
    "  -q, --quiet            print only failures and the summary\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Exit status: 0 when every file was converted or skipped, 1 when one failed or\n"
    "was refused or the run was interrupted, 2 for a usage error.\n"
    "The report's fields and examples: man kelvoran-pack\n";

namespace {

enum class Value { Output, Jobs, FilesFrom, RelativeTo, Report };

struct ValueOption {
  Value Which;
  const char* Short;  // null when there is none
  const char* Long;
};

// The order of the rows is free: a long name matches only whole or followed by '=', and a short
// one cannot match an argument that begins with two dashes.
constexpr ValueOption kValueOptions[] = {
    {Value::Output, "-o", "--output"},
    {Value::Jobs, "-j", "--jobs"},
    {Value::FilesFrom, nullptr, "--files-from"},
    {Value::RelativeTo, nullptr, "--relative-to"},
    {Value::Report, nullptr, "--report"},
};

// Accepts 1 to 256 and leaves jobs alone otherwise. For "4x" strtol stops at the x, so the end
// check refuses it; a number too large for long comes back as LONG_MAX and fails the upper bound.
// 0 is refused too, so the default of one worker per core is had only by leaving the option out.
bool ParseJobs(const std::string& text, int& jobs) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 1 || n > 256) return false;
  jobs = static_cast<int>(n);
  return true;
}

// Stores one value; when an option is repeated, the last one wins. The name passed in is the long
// one, so messages use it even when the short form was typed.
bool Apply(Value which, const std::string& name, const std::string& value, Options& o, std::string& error) {
  switch (which) {
    // An empty value passes here and is reported by ParseOptions as a missing output folder.
    case Value::Output: o.OutputDir = WithOneSeparator(value, kSystemPathSyntax); return true;
    case Value::Jobs:
      if (ParseJobs(value, o.Jobs)) return true;
      error = "invalid number of jobs: " + value;
      return false;
    case Value::RelativeTo:
      if (value.empty()) {
        error = "option --relative-to needs a folder";
        return false;
      }
      o.RelativeTo = WithOneSeparator(value, kSystemPathSyntax);
      return true;
    case Value::FilesFrom:
    case Value::Report:
      // An empty string in these fields means the option was not given, so storing one would
      // silently drop the request.
      if (value.empty()) {
        error = "option " + name + " needs a file name, or - for standard " +
                (which == Value::FilesFrom ? "input" : "output");
        return false;
      }
      (which == Value::FilesFrom ? o.FilesFrom : o.ReportPath) = value;
      return true;
  }
  return false;
}

// Letters that take a value are absent, so -rj4 is refused as a whole: r is accepted, then j is
// unknown.
bool Flag(char c, Options& o) {
  switch (c) {
    case 'r': o.Recursive = true; return true;
    case 'n': o.DryRun = true; return true;
    case 'q': o.Quiet = true; return true;
    case 'h': o.Help = true; return true;
    case '0': o.NullSeparated = true; return true;
  }
  return false;
}

// A report under a drawing's or a backup's name could take the place of one.
bool NamedLikeADrawing(const std::string& path) {
  return FormatForFileName(path) != nullptr || UpperExtensionOf(path) == ".BAK";
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error, FileSystem& fs) {
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" counts as a path, and so does an empty argument; testing for empty first also
    // keeps a[0] meaningful.
    if (only_paths || a.empty() || a[0] != '-' || a == "-") {
      o.Paths.push_back(a);
      continue;
    }
    if (a == "--") {
      only_paths = true;
      continue;
    }
    bool matched = false;
    for (const ValueOption& v : kValueOptions) {
      const std::string long_name = v.Long;
      std::string value;
      if (a == long_name || (v.Short && a == v.Short)) {
        if (i + 1 >= argc) {
          error = "option " + a + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like, so in "-o -n" the folder is "-n" and
        // no dry run is set. Advancing i keeps the outer loop from reading it again.
        value = argv[++i];
      } else if (a.rfind(long_name + "=", 0) == 0) {
        // "--jobs=4" gives "4", and "--jobs=" gives an empty value, which Apply judges.
        value = a.substr(long_name.size() + 1);
      } else if (v.Short && a.rfind(v.Short, 0) == 0) {
        value = a.substr(2);  // -j4, -oDIR
      } else {
        continue;
      }
      if (!Apply(v.Which, long_name, value, o, error)) return false;
      matched = true;
      break;
    }
    if (matched) continue;
    if (a == "--recursive") o.Recursive = true;
    else if (a == "--dry-run") o.DryRun = true;
    else if (a == "--quiet") o.Quiet = true;
    else if (a == "--help") o.Help = true;
    else if (a == "--null") o.NullSeparated = true;
    else if (a == "--version") o.Version = true;
    else if (a[1] == '-') {
      error = "unknown option: " + a;
      return false;
    } else {
      // One flag or several bundled (-rn).
      for (size_t k = 1; k < a.size(); ++k) {
        if (!Flag(a[k], o)) {
          error = "unknown option: " + a;
          return false;
        }
      }
    }
  }
  // Help and version need no folder or path, so they leave before those checks; a malformed option
  // anywhere on the line has already failed by now.
  if (o.Help || o.Version) return true;
  if (o.OutputDir.empty()) {
    error = "missing output folder (-o OUTPUT_DIR)";
    return false;
  }
  // A device name (NUL, CON) or, on Windows, a name ending in a dot or a space: said as it
  // is, rather than as a folder that does not exist or files that cannot be written.
  if (const std::string problem = PathThisSystemCannotOpen(o.OutputDir); !problem.empty()) {
    error = "cannot use the output folder " + o.OutputDir + ": " + problem;
    return false;
  }
  if (!DirectoryExists(o.OutputDir, fs)) {
    error = "output folder does not exist: " + o.OutputDir;
    return false;
  }
  // A folder that is not there, as on a host without the share, places nothing: every
  // path would fail. Stopping here touches nothing.
  if (!o.RelativeTo.empty() && !DirectoryExists(o.RelativeTo, fs)) {
    error = "folder of --relative-to does not exist: " + o.RelativeTo;
    return false;
  }
  // A list alone is enough, since its names are added to Paths only after parsing.
  if (o.Paths.empty() && o.FilesFrom.empty()) {
    error = "no PATH given";
    return false;
  }
  if (o.NullSeparated && o.FilesFrom.empty()) {
    error = "option --null applies to a list given with --files-from";
    return false;
  }
  if (!o.ReportPath.empty() && o.ReportPath != "-" && NamedLikeADrawing(o.ReportPath)) {
    error = "the report must not be named like a drawing or a backup: " + o.ReportPath;
    return false;
  }
  return true;
}

}  // namespace kelvoran::cli
