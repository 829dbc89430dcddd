#include "cli/options.h"

#include <cstdlib>

#include "util/file_io.h"

namespace kelvoran::cli {

const char* const kUsage =
    "Usage: kelvoran-pack [options] -o OUTPUT_DIR PATH...\n"
    "Packs the layers of JWW, JWS, JWC and JWK drawings: the used layer groups and layers are\n"
    "renumbered from 0 and each file is written under its own name into OUTPUT_DIR. An existing\n"
    "output is first moved to its .BAK name. Source files are only read.\n"
    "\n"
    "PATH is a drawing file or a folder; a folder contributes the regular, non-hidden files\n"
    "directly inside it.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR   folder that receives the packed files (must exist)\n"
    "  -r, --recursive    take folders with their whole tree; outputs keep their relative place\n"
    "  -n, --dry-run      read and plan each file and print its packing map; write nothing\n"
    "  -j, --jobs N       convert N files at once (default: one per core)\n"
    "  -q, --quiet        print only failures and the summary\n"
    "  -h, --help         show this help\n"
    "      --version      show the version\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when at least one failed, 2 for a usage error.\n";

namespace {

bool ParseJobs(const std::string& text, int& jobs) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 1 || n > 256) return false;
  jobs = static_cast<int>(n);
  return true;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const std::string& name, std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + name + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (only_paths || a.empty() || a[0] != '-' || a == "-") {
      o.Paths.push_back(a);
    } else if (a == "--") {
      only_paths = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(a, o.OutputDir)) return false;
    } else if (a.rfind("--output=", 0) == 0) {
      o.OutputDir = a.substr(9);
    } else if (a == "-j" || a == "--jobs") {
      std::string n;
      if (!value(a, n)) return false;
      if (!ParseJobs(n, o.Jobs)) {
        error = "invalid number of jobs: " + n;
        return false;
      }
    } else if (a.rfind("--jobs=", 0) == 0 || (a.rfind("-j", 0) == 0 && a.size() > 2)) {
      std::string n = a[1] == 'j' ? a.substr(2) : a.substr(7);
      if (!ParseJobs(n, o.Jobs)) {
        error = "invalid number of jobs: " + n;
        return false;
      }
    } else if (a == "-r" || a == "--recursive") {
      o.Recursive = true;
    } else if (a == "-n" || a == "--dry-run") {
      o.DryRun = true;
    } else if (a == "-q" || a == "--quiet") {
      o.Quiet = true;
    } else if (a == "-h" || a == "--help") {
      o.Help = true;
    } else if (a == "--version") {
      o.Version = true;
    } else if (a.size() > 2 && a[1] != '-' ) {
      // Bundled short flags such as -rn.
      for (size_t k = 1; k < a.size(); ++k) {
        char c = a[k];
        if (c == 'r') o.Recursive = true;
        else if (c == 'n') o.DryRun = true;
        else if (c == 'q') o.Quiet = true;
        else if (c == 'h') o.Help = true;
        else {
          error = "unknown option: " + a;
          return false;
        }
      }
    } else {
      error = "unknown option: " + a;
      return false;
    }
  }
  if (o.Help || o.Version) return true;
  if (o.OutputDir.empty()) {
    error = "missing output folder (-o OUTPUT_DIR)";
    return false;
  }
  if (!DirectoryExists(o.OutputDir)) {
    error = "output folder does not exist: " + o.OutputDir;
    return false;
  }
  if (o.Paths.empty()) {
    error = "no PATH given";
    return false;
  }
  return true;
}

}  // namespace kelvoran::cli
