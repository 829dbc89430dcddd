/*
 * Feeds whole command lines to ParseOptions and compares the outcome as a single string. Each
 * table row pairs arguments with the text they should give: Parse builds an argument array, runs
 * ParseOptions against the real file system, and returns either the Describe line or the error
 * message. Both tests work in a scratch folder, because parsing looks at the disk and refuses
 * folders that do not exist. Expected folder names go through WithOneSeparator, so the rows match
 * the spelling that parsing gives them.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/path_syntax.h"
#include "conversion/scratch_folder.h"

namespace kelvoran::cli {
namespace {

// The parsed options as one line, so a table row can state them and a mismatch reads plainly.
std::string Describe(const Options& o) {
  // The output folder and the job count are printed even when unset, so "-h" alone gives "-o  j0
  // help" with two spaces. Everything after them appears only when set, in this fixed order
  // whatever the order of the arguments: "-0q --files-from -" reads "quiet files-from=- null".
  std::string s = "-o " + o.OutputDir + " j" + std::to_string(o.Jobs);
  if (o.Recursive) s += " recursive";
  if (o.DryRun) s += " dry-run";
  if (o.Quiet) s += " quiet";
  if (o.Help) s += " help";
  if (o.Version) s += " version";
  if (!o.FilesFrom.empty()) s += " files-from=" + o.FilesFrom;
  if (o.NullSeparated) s += " null";
  if (!o.RelativeTo.empty()) s += " relative-to=" + o.RelativeTo;
  if (!o.ReportPath.empty()) s += " report=" + o.ReportPath;
  // The brackets keep an empty path visible and show where each path ends: "-" followed by ""
  // gives " [-] []".
  for (const std::string& p : o.Paths) s += " [" + p + "]";
  return s;
}

struct Parsed {
  bool Ok;
  std::string Text;  // Describe() of the options, or the error message
};

Parsed Parse(std::vector<std::string> args) {
  // The program name takes the first place, as in main, so a row lists only what follows it.
  args.insert(args.begin(), "kelvoran-pack");
  // These pointers borrow the strings in args, so they are collected after the insert, which may
  // move them, and args must stay unchanged until ParseOptions returns. No null pointer ends the
  // array; the count alone bounds it.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Options o;
  std::string error;
  bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error, SystemFileSystem());
  return {ok, ok ? Describe(o) : error};
}

TEST(ParseOptions, AcceptsEveryFormOfEachOption) {
  testing::ScratchFolder f;
  const std::string d = f.Path();
  const std::string shown = WithOneSeparator(d, kSystemPathSyntax);  // as the program spells it
  // The row with "sub/" needs this folder on disk, since a --relative-to folder that does not
  // exist is an error.
  f.MakeFolder("sub");
  // Without a jobs option the count shows as j0. A repeated option takes its last value, so "-j2
  // --jobs 3" gives j3, and 256 is the largest count accepted: the next test expects 257 to fail.
  struct Case {
    std::vector<std::string> args;
    std::string options;
  } cases[] = {
      {{"-o", d, "a.jww"}, "-o " + shown + " j0 [a.jww]"},
      {{"--output", d, "a", "b"}, "-o " + shown + " j0 [a] [b]"},
      {{"--output=" + d, "a"}, "-o " + shown + " j0 [a]"},
      {{"a", "-o", d, "b", "-r"}, "-o " + shown + " j0 recursive [a] [b]"},  // options after paths
      {{"-r", "-n", "-q", "-o", d, "a"}, "-o " + shown + " j0 recursive dry-run quiet [a]"},
      {{"--recursive", "--dry-run", "--quiet", "-o", d, "a"}, "-o " + shown + " j0 recursive dry-run quiet [a]"},
      {{"-qrn", "-o", d, "a"}, "-o " + shown + " j0 recursive dry-run quiet [a]"},
      {{"-j", "4", "-o", d, "a"}, "-o " + shown + " j4 [a]"},
      {{"-j2", "--jobs", "3", "-o", d, "a"}, "-o " + shown + " j3 [a]"},
      {{"--jobs=256", "-o", d, "a"}, "-o " + shown + " j256 [a]"},
      {{"-o" + d, "a"}, "-o " + shown + " j0 [a]"},
      // A list of sources stands in for the PATHs, or adds to them.
      {{"-o", d, "--files-from", "list"}, "-o " + shown + " j0 files-from=list"},
      {{"--files-from=-", "--null", "-o", d}, "-o " + shown + " j0 files-from=- null"},
      {{"-0q", "--files-from", "-", "-o", d, "a"}, "-o " + shown + " j0 quiet files-from=- null [a]"},
      {{"--relative-to", d, "--files-from", "-", "-0", "-o", d}, "-o " + shown + " j0 files-from=- null relative-to=" + shown},
      {{"--relative-to=" + d + "sub/", "-o", d, "a"},
       "-o " + shown + " j0 relative-to=" + WithOneSeparator(d + "sub/", kSystemPathSyntax) + " [a]"},
      {{"--report", "-", "-o", d, "a"}, "-o " + shown + " j0 report=- [a]"},
      {{"--report=run.jsonl", "-o", d, "a"}, "-o " + shown + " j0 report=run.jsonl [a]"},
      // After "--", and for "-" and "", everything is a path.
      {{"-o", d, "--", "-r", "--help"}, "-o " + shown + " j0 [-r] [--help]"},
      {{"-o", d, "-", ""}, "-o " + shown + " j0 [-] []"},
      // Help and version need nothing else, and win over what is missing.
      {{"-h"}, "-o  j0 help"},
      {{"--version"}, "-o  j0 version"},
      {{"-rh"}, "-o  j0 recursive help"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    // If parsing fails, Text holds the error message, which then explains the mismatch. The loop
    // still goes on to the remaining rows.
    EXPECT_TRUE(p.Ok) << p.Text;
    EXPECT_EQ(p.Text, c.options);
  }
}

TEST(ParseOptions, RejectsWhatIsMissingOrMalformed) {
  testing::ScratchFolder f;
  const std::string d = f.Path();
  const std::string shown = WithOneSeparator(d, kSystemPathSyntax);
  // Where several things are missing, the row also fixes which is reported: no arguments at all
  // lack both a folder and a path, and the folder is named. An explicit "-j 0" is refused although
  // an unset count shows as j0. Folder errors use the normalized spelling, while the report error
  // repeats the argument as typed.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "missing output folder (-o OUTPUT_DIR)"},
      {{"a.jww"}, "missing output folder (-o OUTPUT_DIR)"},
      {{"--output=", "a.jww"}, "missing output folder (-o OUTPUT_DIR)"},
      {{"a.jww", "-o"}, "option -o needs a value"},
      {{"-o", d, "a", "--jobs"}, "option --jobs needs a value"},
      {{"-o", d}, "no PATH given"},
      {{"-o", d, "--"}, "no PATH given"},
      {{"-o", d + "nowhere", "a"}, "output folder does not exist: " + shown + "nowhere"},
      {{"-o", d + "file", "a"}, "output folder does not exist: " + shown + "file"},
      {{"-j", "0", "-o", d, "a"}, "invalid number of jobs: 0"},
      {{"-j", "257", "-o", d, "a"}, "invalid number of jobs: 257"},
      {{"-j", "-1", "-o", d, "a"}, "invalid number of jobs: -1"},
      {{"-j", "2x", "-o", d, "a"}, "invalid number of jobs: 2x"},
      {{"-j", "", "-o", d, "a"}, "invalid number of jobs: "},
      {{"-j99999999999999999999", "-o", d, "a"}, "invalid number of jobs: 99999999999999999999"},
      {{"--jobs=", "-o", d, "a"}, "invalid number of jobs: "},
      {{"--frob", "-o", d, "a"}, "unknown option: --frob"},
      {{"--help", "--frob"}, "unknown option: --frob"},  // help does not hide a wrong option
      {{"--recursive=yes", "-o", d, "a"}, "unknown option: --recursive=yes"},
      {{"-x", "-o", d, "a"}, "unknown option: -x"},
      {{"-rx", "-o", d, "a"}, "unknown option: -rx"},
      {{"-o", d, "a", "--report"}, "option --report needs a value"},
      {{"--report=", "-o", d, "a"}, "option --report needs a file name, or - for standard output"},
      {{"--files-from", "", "-o", d}, "option --files-from needs a file name, or - for standard input"},
      {{"-0", "-o", d, "a"}, "option --null applies to a list given with --files-from"},
      {{"-o", d, "a", "--relative-to"}, "option --relative-to needs a value"},
      {{"--relative-to=", "-o", d, "a"}, "option --relative-to needs a folder"},
      // A host without the share stops before it touches anything.
      {{"--relative-to", d + "nowhere", "-o", d, "a"}, "folder of --relative-to does not exist: " + shown + "nowhere"},
      {{"--relative-to", d + "file", "-o", d, "a"}, "folder of --relative-to does not exist: " + shown + "file"},
      // The report must never take the place of a drawing or of a backup.
      {{"--report", d + "run.jww", "-o", d, "a"}, "the report must not be named like a drawing or a backup: " + d + "run.jww"},
      {{"--report", "old.Bak", "-o", d, "a"}, "the report must not be named like a drawing or a backup: old.Bak"},
  };
  // An ordinary file shows that existing is not enough and that the path must be a folder. Without
  // it the rows with "file" would still pass, but only as a second case of a missing path like
  // "nowhere", hence the ASSERT.
  ASSERT_TRUE(WriteWholeFile(d + "file", "not a folder", SystemFileSystem()));
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    // If a row is wrongly accepted, the expected error identifies it here, and the next check
    // prints the options that were parsed.
    EXPECT_FALSE(p.Ok) << c.error;
    EXPECT_EQ(p.Text, c.error);
  }
}

}  // namespace
}  // namespace kelvoran::cli
