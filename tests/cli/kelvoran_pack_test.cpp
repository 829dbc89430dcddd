// The real program driven through bash and Linux tools; on Windows, tests/cli/windows_pack_test.sh
// drives kelvoran-pack.exe under Wine instead.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/deep_tree.h"
#include "cli/display_text.h"
#include "cli/options.h"
#include "tools/drawing_files/jwc_files.h"
#include "conversion/scratch_folder.h"
#include "kelvoran/version.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

// What one run of the program left behind. Status holds the exit status, or -1 when the command
// did not end by a normal exit, so a comparison with 0, 1 or 2 cannot succeed by accident after a
// crash of the shell that ran it.
struct PackRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Makes one shell word of s. Between single quotes the shell takes every byte literally, so
// spaces, line feeds and $ need no care; a single quote itself closes the word, is added escaped,
// and opens the word again: it's becomes 'it'\''s'. An empty string becomes '', which still counts
// as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs kelvoran-pack with the arguments (each quoted) and captures both streams; env, when
// given, is a command put before it (env -u LANG ...).
PackRun Pack(const std::vector<std::string>& args, const ScratchFolder& f, const std::string& env = "") {
  // env goes in unquoted so that the shell splits it into words, and the program's quoted path
  // follows directly: a caller's env has to end with a space, or its last word would run into the
  // path.
  std::string cmd = env + Quote(KELVORAN_PACK_BINARY);
  for (const std::string& a : args) cmd += " " + Quote(a);
  // popen gives a pipe for standard output alone, so standard error takes a way round through a
  // file in the scratch folder. Keeping the two apart lets a test say which stream a text came
  // from.
  cmd += " 2>" + Quote(f / "stderr.txt");
  PackRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  // pclose waits for the command to end. It has to come before stderr.txt is read, since the file
  // is complete only then.
  int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Err = FileContent(f / "stderr.txt");
  // The capture file goes away again, so that tests which look at the scratch folder, and the next
  // call of Pack, find nothing of this run's harness.
  std::filesystem::remove(f / "stderr.txt");
  return r;
}

// This path has no slash at its end, while the folders that MakeFolder returns do. Hence the two
// spellings in the expected texts: s + "/jwc/floor.jwc" for a source, but out + "jwc/floor.jwc"
// for an output.
std::string Samples() { return std::string(KELVORAN_SOURCE_DIR) + "/samples"; }

// The walk goes over the freshly generated tree, and each regular file in it must equal the
// committed file at the same relative path. Committed files that the generator does not write are
// not looked at here.
TEST(KelvoranPack, CommittedSamplesAreWhatTheGeneratorWrites) {
  ScratchFolder f;
  ASSERT_EQ(std::system((Quote(KELVORAN_MAKE_SAMPLES_BINARY) + " " + Quote(f / "s")).c_str()), 0);
  for (const auto& e : std::filesystem::recursive_directory_iterator(f / "s")) {
    if (!e.is_regular_file()) continue;
    std::string rel = std::filesystem::relative(e.path(), f / "s").string();
    EXPECT_EQ(FileContent(e.path().string()), FileContent(Samples() + "/" + rel)) << rel;
  }
}

// The samples hold eight files: six drawings and two others that are skipped. Skipped files leave
// the exit status at 0; the status 1 of later tests comes from failed or refused ones.
TEST(KelvoranPack, ConvertsATreeAndReportsEachFile) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  PackRun r = Pack({"-r", "-o", out, Samples()}, f);
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  std::string s = Samples();
  EXPECT_NE(r.Out.find("converted " + s + "/jwc/floor.jwc -> " + out + "jwc/floor.jwc\n"), std::string::npos);
  EXPECT_NE(r.Out.find("skipped " + s + "/other/notes.txt: not a drawing\n"), std::string::npos);
  EXPECT_NE(r.Out.find("skipped " + s + "/other/renamed.jwc: wrong signature for JWC\n"), std::string::npos);
  // The line feed in front ties the number to the start of its line; without it, "16 converted"
  // would match as well.
  EXPECT_NE(r.Out.find("\n6 converted, 2 skipped, 0 failed\n"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Err, "");  // no progress line when standard error is no terminal
  EXPECT_EQ(FolderEntries(out + "jww"), (std::vector<std::string>{"old-v300.jww", "plan-v600.jww", "site-v700.jww"}));
  EXPECT_EQ(FolderEntries(out + "jwk"), std::vector<std::string>{"north.jwk"});

  // A second run keeps the first outputs as backups; without -r only direct files count.
  PackRun again = Pack({"-q", "-o", out + "jww", s + "/jww"}, f);
  // The same three drawings land in the folder that the first run filled. Each earlier output is
  // renamed with the extension BAK in place of its own, so the folder goes from three entries to
  // six.
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Out, "3 converted, 0 skipped, 0 failed\n");
  EXPECT_EQ(FolderEntries(out + "jww"), (std::vector<std::string>{"old-v300.BAK", "old-v300.jww",
                                                                  "plan-v600.BAK", "plan-v600.jww",
                                                                  "site-v700.BAK", "site-v700.jww"}));
  // The drawings all lie in subfolders of the samples, so without -r nothing is found, and the run
  // ends with a summary of zeros instead of a usage error.
  PackRun flat = Pack({"-o", out, s}, f);
  EXPECT_EQ(flat.Out, "0 converted, 0 skipped, 0 failed\n");
}

// Named files and folders below --relative-to land where one recursive run of that folder
// puts them, through the same output folder checks; nothing else is written anywhere.
TEST(KelvoranPack, PathsBelowTheRelativeToFolderKeepTheirPlaces) {
  ScratchFolder f;
  const std::string s = Samples(), out = f.MakeFolder("out"), plain = f.MakeFolder("plain");
  const std::string elsewhere = f.MakeFolder("elsewhere");
  // out/jwk is planted as a link before the run. A program that followed it would write north.jwk
  // into elsewhere; the test expects that file to fail and elsewhere to stay empty.
  std::filesystem::create_directory_symlink(elsewhere, out + "jwk");
  // This recursive run of the whole base folder is the reference: the outputs of the selective run
  // below are compared with its files byte for byte.
  ASSERT_EQ(Pack({"-q", "-r", "-o", plain, s}, f).Status, 0);
  // Of the five paths, plan-v600.jww and the one drawing in jwc are converted. north.jwk meets the
  // link, the fourth path contains "..", and the fifth lies outside the base: three failures, and
  // so exit status 1.
  PackRun r = Pack({"--relative-to", s + "/", "-o", out, s + "/jww/plan-v600.jww", s + "/jwc", s + "/jwk/north.jwk",
                    s + "/jww/../jws/door.jws", f / "plain/jws/door.jws"},
                   f);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("converted " + s + "/jww/plan-v600.jww -> " + out + "jww/plan-v600.jww\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("failed " + s + "/jwk/north.jwk: the output folder " + out + "jwk is a symbolic link"),
            std::string::npos);
  EXPECT_NE(r.Out.find("failed " + s + "/jww/../jws/door.jws: a . or .. in the path"), std::string::npos);
  // The / of the scratch folder binds tighter than +, so the message text travels along in the
  // string joined to the folder's path. The base is printed as it was typed, with the slash at its
  // end.
  EXPECT_NE(r.Out.find("failed " + f / "plain/jws/door.jws: not below the folder of --relative-to, " + s + "/\n"),
            std::string::npos);
  EXPECT_NE(r.Out.find("\n2 converted, 0 skipped, 3 failed\n"), std::string::npos);
  // There is no jws entry: the two refused door.jws paths did not even get a folder made for them.
  // jwk is the planted link.
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"jwc", "jwk", "jww"}));
  EXPECT_EQ(FolderEntries(out + "jww"), std::vector<std::string>{"plan-v600.jww"});
  EXPECT_EQ(FileContent(out + "jww/plan-v600.jww"), FileContent(plain + "jww/plan-v600.jww"));
  EXPECT_EQ(FolderEntries(out + "jwc"), std::vector<std::string>{"floor.jwc"});
  EXPECT_EQ(FileContent(out + "jwc/floor.jwc"), FileContent(plain + "jwc/floor.jwc"));
  EXPECT_TRUE(FolderEntries(elsewhere).empty());
}

TEST(KelvoranPack, DryRunPrintsTheMapAndWritesNothing) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  PackRun r = Pack({"--dry-run", "-o", out, Samples() + "/jwk/north.jwk"}, f);
  EXPECT_EQ(r.Status, 0);
  // The whole output is compared, so a further line would fail the test. Used groups are numbered
  // anew from 0 in ascending order, and so are the used layers within each group: groups 3 and 5
  // become 0 and 1, and layers 2 and 8 of group 5 become 0 and 1.
  EXPECT_EQ(r.Out, "planned " + Samples() + "/jwk/north.jwk (JWK)\n"
                   "  group 3 -> 0: layer 7 -> 0\n"
                   "  group 5 -> 1: layer 2 -> 0, layer 8 -> 1\n"
                   "1 planned, 0 skipped, 0 failed\n");
  EXPECT_TRUE(FolderEntries(out).empty());
}

TEST(KelvoranPack, FailuresAndRefusalsGiveExitStatusOne) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  // The text starts like a JWW file and then breaks off, so the file counts as failed, unlike a
  // file with a foreign signature, which is skipped.
  ASSERT_TRUE(WriteWholeFile(in + "broken.jww", "JwwData.\x02\x00", SystemFileSystem()));
  std::filesystem::copy_file(Samples() + "/jws/door.jws", in + "door.jws");
  // The bytes are kept from before the runs, to show afterwards that the refused source was left
  // as it was.
  ByteString door = FileContent(in + "door.jws");

  PackRun r = Pack({"-o", out, in + "broken.jww", in + "missing.jwc"}, f);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("failed " + in + "broken.jww: not a readable JWW file: "), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("failed " + in + "missing.jwc: no such file or folder"), std::string::npos);
  EXPECT_NE(r.Out.find("0 converted, 0 skipped, 2 failed"), std::string::npos);
  EXPECT_TRUE(FolderEntries(out).empty());

  // The output folder is the source's own folder (here through a link): that file is
  // refused, the other still converted, the source untouched and not backed up.
  std::filesystem::create_directory_symlink(in, f / "same");
  std::filesystem::copy_file(Samples() + "/jwk/north.jwk", f / "north.jwk");
  PackRun same = Pack({"-o", f / "same", in + "door.jws", f / "north.jwk"}, f);
  EXPECT_EQ(same.Status, 1);
  EXPECT_NE(same.Out.find("failed " + in + "door.jws: refused"), std::string::npos) << same.Out;
  EXPECT_NE(same.Out.find("1 converted, 0 skipped, 1 failed"), std::string::npos);
  EXPECT_EQ(FileContent(in + "door.jws"), door);
  // north.jwk arrived here through the link, which shows that the run did write into this folder.
  // The absence of door.BAK shows that the refusal came before any backup was made.
  EXPECT_EQ(FolderEntries(in), (std::vector<std::string>{"broken.jww", "door.jws", "north.jwk"}));
}

// Status 2 means that the run never began, as opposed to 1 for a run in which some file failed.
// Each case spoils one thing in the command line and expects a single line on standard error, with
// nothing on standard output.
TEST(KelvoranPack, UsageErrorsGiveExitStatusTwo) {
  ScratchFolder f;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{Samples()}, "missing output folder"},
      {{"-o", f / "nowhere", Samples()}, "output folder does not exist"},
      {{"-o", f.Path()}, "no PATH given"},
      {{"--frobnicate", "-o", f.Path(), Samples()}, "unknown option: --frobnicate"},
      {{"-j", "0", "-o", f.Path(), Samples()}, "invalid number of jobs"},
  };
  for (const Case& c : cases) {
    PackRun r = Pack(c.args, f);
    EXPECT_EQ(r.Status, 2) << c.message;
    EXPECT_TRUE(r.Out.empty());
    // With the start position 0, rfind can match only at the very beginning, so this tests for a
    // prefix without searching the rest of the text.
    EXPECT_EQ(r.Err.rfind("kelvoran-pack: ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  EXPECT_EQ(Pack({"--help"}, f).Status, 0);
  EXPECT_EQ(Pack({"--version"}, f).Out, std::string("kelvoran-pack ") + kVersion + "\n");
}

TEST(KelvoranPack, ParallelJobsGiveTheSameLinesAndOutputs) {
  ScratchFolder f;
  std::string one = f.MakeFolder("one"), two = f.MakeFolder("two");
  PackRun a = Pack({"-r", "-o", one, Samples()}, f);
  PackRun b = Pack({"-r", "-j", "2", "-o", two, Samples()}, f);
  EXPECT_EQ(b.Status, 0);
  std::string expected = a.Out;
  // The report names the output folder, which differs between the runs, so it is exchanged before
  // the comparison. The loop ends because the new path does not contain the old one; if it did,
  // each replacement would create a new match.
  for (size_t p; (p = expected.find(one)) != std::string::npos;) expected.replace(p, one.size(), two);
  // Equal text means equal order too: with two jobs the lines still come in the order of the
  // single-job run, whichever file is finished first.
  EXPECT_EQ(b.Out, expected);
  for (const char* rel : {"jww/site-v700.jww", "jwc/floor.jwc", "jws/door.jws"})
    EXPECT_EQ(FileContent(one + rel), FileContent(two + rel)) << rel;
}

// Every regular file under folder, by its path relative to folder.
std::map<std::string, ByteString> TreeContent(const std::string& folder) {
  // Folders themselves are left out, so two trees compare equal when their files agree in relative
  // path and content, even if one has an additional empty folder.
  std::map<std::string, ByteString> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), folder).string()] = FileContent(e.path().string());
  return files;
}

// A worker converts file after file in the same buffers: a drawing followed by the same
// drawing cut short, and by a smaller one, come out of one batch as each alone would.
TEST(KelvoranPack, OneWorkersFilesComeOutAsEachAlone) {
  ScratchFolder f;
  const std::string in = f.MakeFolder("in"), batch = f.MakeFolder("batch"), alone = f.MakeFolder("alone");
  const ByteString site = FileContent(Samples() + "/jww/site-v700.jww");
  // The prefixes a-, b- and c- fix the order of the batch, since a folder's files are taken sorted
  // by their bytes: the full drawing first, then its first half, then the smaller one. With -j 1 a
  // single worker meets them in that order, and data left over from one would show in the next.
  ASSERT_TRUE(WriteWholeFile(in + "a-site.jww", site, SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(in + "b-cut.jww", site.substr(0, site.size() / 2), SystemFileSystem()));
  std::filesystem::copy_file(Samples() + "/jww/old-v300.jww", in + "c-old.jww");
  PackRun all = Pack({"-j", "1", "-o", batch, in}, f);
  EXPECT_EQ(all.Status, 1) << all.Out;
  EXPECT_NE(all.Out.find("failed " + in + "b-cut.jww: not a readable JWW file"), std::string::npos) << all.Out;
  EXPECT_NE(all.Out.find("\n2 converted, 0 skipped, 1 failed\n"), std::string::npos) << all.Out;
  // Here every file gets a process of its own, with the same output folder for all three. The run
  // for b-cut.jww is expected to leave nothing, as in the batch; its status is not examined.
  for (const char* name : {"a-site.jww", "b-cut.jww", "c-old.jww"}) Pack({"-q", "-o", alone, in + name}, f);
  EXPECT_EQ(TreeContent(batch), TreeContent(alone));
  // The count guards the comparison above: two empty trees would be equal as well, and a third
  // file would mean that the cut drawing had left an output.
  EXPECT_EQ(TreeContent(batch).size(), 2u);
}

TEST(KelvoranPack, ClosedStandardStreamsNeverReachTheOutputs) {
  // A closed descriptor 1 would go to the first file the program opens, and the report
  // lines into a drawing.
  ScratchFolder f;
  std::string reference = f.MakeFolder("reference");
  ASSERT_EQ(Pack({"-r", "-j", "2", "-o", reference, Samples()}, f).Status, 0);
  std::map<std::string, ByteString> expected = TreeContent(reference);
  ASSERT_EQ(expected.size(), 6u);
  int n = 0;
  // The redirections are put in unquoted, for the shell to carry out: standard output closed, then
  // input, then error, then all three at once. Where standard output stays open it goes to
  // /dev/null, to keep the report out of the test's own output.
  for (const char* closing : {">&-", "<&- >/dev/null", "2>&- >/dev/null", "<&- >&- 2>&-"}) {
    // A new folder for each case: in a used one the backups of the run before would add to the
    // number of files.
    std::string out = f.MakeFolder("closed" + std::to_string(n++));
    std::string cmd = Quote(KELVORAN_PACK_BINARY) + " -r -j 2 -o " + Quote(out) + " " +
                      Quote(Samples()) + " " + closing;
    // A stream that is closed must not change the exit status either: the files are converted even
    // where the report has nowhere to go.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << closing;
    std::map<std::string, ByteString> got = TreeContent(out);
    ASSERT_EQ(got.size(), expected.size()) << closing;
    // A name missing from got is created by [] with empty content and so shows up as a difference.
    // Comparing with == inside EXPECT_TRUE keeps the bytes of the drawings out of the failure
    // message.
    for (const auto& [name, content] : expected)
      EXPECT_TRUE(got[name] == content) << closing << ": " << name << " differs";
  }
}

TEST(KelvoranPack, AFileTooDeepToOpenIsCountedAsFailed) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  std::filesystem::copy_file(Samples() + "/jwc/floor.jwc", in + "floor.jwc");
  testing::DeepTree tree(in);
  tree.Descend(21);
  std::string deep = tree.Put("north.jwk", FileContent(Samples() + "/jwk/north.jwk"));
  // On Linux the limit of 4096 bytes includes the terminating zero, so 4095 bytes is the longest
  // path that can be opened by name. The check makes sure that the folders really lead past it,
  // whatever the length of the scratch folder's own path.
  ASSERT_GE(deep.size(), 4096u);

  PackRun r = Pack({"-r", "-o", out, in}, f);
  EXPECT_EQ(r.Status, 1);
  // The file at the top of the same tree is still converted: a path that is too long costs that
  // one file and not the batch.
  EXPECT_NE(r.Out.find("converted " + in + "floor.jwc -> " + out + "floor.jwc\n"), std::string::npos);
  EXPECT_NE(r.Out.find("failed " + deep + ": path longer than the system allows (" +
                       std::to_string(deep.size()) + " bytes)\n"),
            std::string::npos);
  EXPECT_NE(r.Out.find("\n1 converted, 0 skipped, 1 failed\n"), std::string::npos);
}

TEST(KelvoranPack, AnOutputFolderInsideTheSourceTreeIsNotTakenAsSource) {
  ScratchFolder f;
  std::string src = f.Path() + "src";
  std::filesystem::copy(Samples(), src, std::filesystem::copy_options::recursive);
  std::string packed = f.MakeFolder("src/packed");
  PackRun first = Pack({"-r", "-o", packed, src}, f);
  EXPECT_EQ(first.Status, 0);
  EXPECT_NE(first.Out.find("\n6 converted, 2 skipped, 0 failed\n"), std::string::npos) << first.Out;
  // The second run finds the first one's outputs in the tree and must still leave them out.
  PackRun second = Pack({"-r", "-o", packed, src}, f);
  EXPECT_EQ(second.Out, first.Out);
  // packed/packed is where the first run's outputs would land if the walk took the output folder
  // for a source.
  EXPECT_FALSE(std::filesystem::exists(packed + "packed"));
  // The backup shows that the second run wrote north.jwk again; the equal report alone would not
  // prove it.
  EXPECT_EQ(FolderEntries(packed + "jwk"), (std::vector<std::string>{"north.BAK", "north.jwk"}));
}

TEST(KelvoranPack, LeavesNoTemporaryFolderBehind) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out"), tmp = f.MakeFolder("tmp");
  // TMPDIR, set for this one command, names a folder that starts out empty, so a leftover can be
  // told from the files of other programs in a shared temporary folder.
  std::string cmd = "TMPDIR=" + Quote(tmp) + " " + Quote(KELVORAN_PACK_BINARY) + " -q -r -o " +
                    Quote(out) + " " + Quote(Samples()) + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(FolderEntries(tmp).empty());
}

using Json = nlohmann::json;

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The third argument turns exceptions off: a line that is not JSON gives a discarded value and
    // a failed expectation, and the loop goes on. The value is stored all the same, so that the
    // number of entries stays the number of lines. An empty line counts as a fault too.
    Json parsed = Json::parse(line, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << line;
    lines.push_back(std::move(parsed));
  }
  return lines;
}

// The report's object for the file whose path is source, decoded from its bytes where given.
const Json* FileObject(const std::vector<Json>& lines, const std::string& source) {
  // Gives the first match or nullptr. The pointer leads into lines, so it holds only as long as
  // that vector lives and is not changed.
  for (const Json& line : lines) {
    if (line.value("type", "") != "file") continue;
    if (line["source"] == source) return &line;
    // A name that is not UTF-8 appears in "source" in decoded form and cannot equal the raw path,
    // so it is found by its encoded bytes. contains has to come first, because [] on a const
    // object requires the key to exist.
    if (line.contains("source_bytes") && line["source_bytes"] == cli::Base64(source)) return &line;
  }
  return nullptr;
}

TEST(KelvoranPack, ReportHasAnObjectPerFileAndASummary) {
  ScratchFolder f;
  // Folder a is given before b, so a's floor.jwc takes the name floor.jwc in out, and the file of
  // the same name from b is the one refused.
  std::string a = f.MakeFolder("a"), b = f.MakeFolder("b"), out = f.MakeFolder("out");
  std::filesystem::copy_file(Samples() + "/jwc/floor.jwc", a + "floor.jwc");
  std::filesystem::copy_file(Samples() + "/jwc/floor.jwc", b + "floor.jwc");   // refused: same output
  const std::string odd = a + "Shift-JIS \x8c\x9a\n.jwk";                       // not UTF-8, with a line feed
  std::filesystem::copy_file(Samples() + "/jwk/north.jwk", odd);
  ASSERT_TRUE(WriteWholeFile(a + "broken.jww", "JwwData.\x02\x00", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(a + "notes.txt", "text", SystemFileSystem()));
  const std::string report = f / "run.jsonl";

  PackRun r = Pack({"--report", report, "-o", out, a, b}, f);
  EXPECT_EQ(r.Status, 1);
  // The lines stay as they were; refusals among the failed there.
  EXPECT_NE(r.Out.find("failed " + b + "floor.jwc: refused, "), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\n2 converted, 1 skipped, 2 failed\n"), std::string::npos) << r.Out;

  std::vector<Json> lines = JsonLines(FileContent(report));
  // Five files and the summary. The line feed inside the odd name must therefore be escaped in the
  // report; written raw, it would break one object into two lines.
  ASSERT_EQ(lines.size(), 6u);
  struct Expected {
    std::string source;
    const char* result;
    const char* cause;
  } expected[] = {
      {a + "floor.jwc", "converted", nullptr},
      {b + "floor.jwc", "refused", "output-taken"},
      {odd, "converted", nullptr},
      {a + "broken.jww", "failed", "not-readable"},
      {a + "notes.txt", "skipped", "not-a-drawing"},
  };
  for (const Expected& e : expected) {
    const Json* o = FileObject(lines, e.source);
    ASSERT_NE(o, nullptr) << e.source;
    EXPECT_EQ((*o)["result"], e.result) << e.source;
    // A converted file carries the key "cause" with the value null instead of leaving it out, and
    // "reason" is text exactly where there is a cause.
    EXPECT_EQ((*o)["cause"], e.cause ? Json(e.cause) : Json(nullptr)) << e.source;
    EXPECT_EQ((*o)["reason"].is_string(), e.cause != nullptr) << e.source;
    EXPECT_TRUE((*o)["seconds"].is_number()) << e.source;
  }

  // The loop above has asserted that this object exists, so the pointer can be followed without
  // another check.
  const Json& floor = *FileObject(lines, a + "floor.jwc");
  EXPECT_EQ(floor["output"], out + "floor.jwc");
  EXPECT_EQ(floor["format"], "JWC");
  EXPECT_EQ(floor["version"], nullptr);
  EXPECT_EQ(floor["source_size"], FileContent(a + "floor.jwc").size());
  EXPECT_EQ(floor["output_size"], FileContent(out + "floor.jwc").size());
  // The comparison covers the whole object, so an additional key such as name_bytes would fail it.
  // Group 3 becomes 0, its used layers 6 and 12 become 0 and 1, and a layer without a name has the
  // empty string.
  EXPECT_EQ(floor["map"][0], Json::parse(R"({"old": 3, "new": 0, "name": "plan", "layers": [
      {"old": 6, "new": 0, "name": "walls"}, {"old": 12, "new": 1, "name": ""}]})"));
  EXPECT_EQ(floor["map"].size(), 3u);

  // The odd name comes back byte for byte; its display form says it in readable text,
  // its Shift-JIS decoded while the UTF-8 folders above it stay as they are.
  const Json& symbol = *FileObject(lines, odd);
  EXPECT_EQ(symbol["source_bytes"], cli::Base64(odd));
  EXPECT_EQ(symbol["source"], a + "Shift-JIS \u5EFA\n.jwk");
  // The output keeps the raw bytes of the source's name; decoding serves the display alone.
  EXPECT_EQ(symbol["output_bytes"], cli::Base64(out + "Shift-JIS \x8c\x9a\n.jwk"));
  EXPECT_FALSE(FileObject(lines, a + "floor.jwc")->contains("source_bytes"));

  const Json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  // The four results add up to the files: 2 converted, 1 skipped, 1 failed and 1 refused make 5.
  // The printed summary has no word of its own for refused files and counts them among its 2
  // failed.
  EXPECT_EQ(summary["files"], 5);
  EXPECT_EQ(summary["converted"], 2);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(summary["failed"], 1);
  EXPECT_EQ(summary["refused"], 1);
  EXPECT_EQ(summary["exit_status"], 1);
  EXPECT_EQ(summary["stopped"], nullptr);
}

TEST(KelvoranPack, ReportOnStandardOutputIsAllThatGoesThere) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  // The empty string stands for a real run. It must not reach the command line, where it would be
  // quoted into an empty argument, so the option is inserted only when it has a first character.
  for (const char* dry : {"", "-n"}) {
    std::vector<std::string> args = {"-r", "--report", "-", "-o", out, Samples()};
    if (*dry) args.insert(args.begin(), dry);
    PackRun r = Pack(args, f);
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<Json> lines = JsonLines(r.Out);
    // Eight files and the summary. JsonLines expects each line to parse, so a plain report line or
    // count among them would be noticed there.
    ASSERT_EQ(lines.size(), 9u) << r.Out;
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i]["type"], "file");
    const Json& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    // Both counters are present in either mode; the one that does not belong to the mode is 0.
    EXPECT_EQ(summary[*dry ? "planned" : "converted"], 6);
    EXPECT_EQ(summary[*dry ? "converted" : "planned"], 0);
    const Json* site = FileObject(lines, Samples() + "/jww/site-v700.jww");
    ASSERT_NE(site, nullptr);
    EXPECT_EQ((*site)["result"], *dry ? "planned" : "converted");
    EXPECT_EQ((*site)["version"], 700);
    EXPECT_EQ((*site)["map"][2]["name"], "dimensions");
  }
}

// A DOS drawing whose group and layer names are Japanese, in Shift-JIS bytes.
std::string DrawingWithJapaneseNames(const ScratchFolder& f) {
  // Starts from the sample floor.jwc and changes names only, so the groups and layers in use stay
  // those of the sample. A layer's index holds the group in its high hexadecimal digit and the
  // layer in the low one: 0x36 is layer 6 of group 3, and 0xA1 is layer 1 of group 10.
  TJwcDocument doc;
  EXPECT_TRUE(ReadJwcFile(Samples() + "/jwc/floor.jwc", doc));
  doc.Groups[3].Name = "\x93\x64\x8B\x43";        // 電気
  doc.Layers[0x36].Name = "\x8F\xC6\x96\xBE";     // 照明
  doc.Layers[0xA1].Name = "\x87\x90\x22";          // an NEC code of ≒, and a quote
  std::string path = f / "names.jwc";
  EXPECT_TRUE(WriteJwcFile(path, doc));
  return path;
}

TEST(KelvoranPack, DryRunAndReportShowTheLayerNames) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  std::string drawing = DrawingWithJapaneseNames(f);
  ByteString bytes = FileContent(drawing);
  PackRun r = Pack({"-n", "--report", f / "names.txt", "-o", out, drawing}, f);
  EXPECT_EQ(r.Status, 0);
  // A name stands in quotes after its number, with a quote inside it escaped; an unnamed group or
  // layer, such as layer 12 here, shows its number alone.
  EXPECT_EQ(r.Out, "planned " + drawing + " (JWC)\n"
                   "  group 3 \"電気\" -> 0: layer 6 \"照明\" -> 0, layer 12 -> 1\n"
                   "  group 7 -> 1: layer 0 -> 0\n"
                   "  group 10 -> 2: layer 1 \"≒\\\"\" -> 0\n"
                   "1 planned, 0 skipped, 0 failed\n");
  std::vector<Json> lines = JsonLines(FileContent(f / "names.txt"));
  ASSERT_EQ(lines.size(), 2u);
  const Json& map = lines[0]["map"];
  EXPECT_EQ(map[0]["name"], "電気");
  // These names give the same bytes when encoded again, so the text is enough and no name_bytes is
  // written.
  EXPECT_FALSE(map[0].contains("name_bytes"));
  EXPECT_EQ(map[0]["layers"][0]["name"], "照明");
  // The text alone would give back the other code of the character: the bytes come too.
  EXPECT_EQ(map[2]["layers"][0]["name"], "≒\"");
  // CP932 has two codes for ≒, 0x81E0 and 0x8790. Encoding the text yields the first, while the
  // drawing holds the second, which only these bytes can tell.
  EXPECT_EQ(map[2]["layers"][0]["name_bytes"], cli::Base64("\x87\x90\x22"));
  EXPECT_EQ(FileContent(drawing), bytes);
  EXPECT_TRUE(FolderEntries(out).empty());
}

TEST(KelvoranPack, FilesFromTakesEveryNameAsItIs) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  const std::string spaced = in + "two words.jwc", fed = in + "line\nfeed.jwk";
  std::filesystem::copy_file(Samples() + "/jwc/floor.jwc", spaced);
  std::filesystem::copy_file(Samples() + "/jwk/north.jwk", fed);

  // find -print0 | kelvoran-pack --files-from - -0
  std::string cmd = "find " + Quote(in) + " -type f -print0 | " + Quote(KELVORAN_PACK_BINARY) +
                    " --files-from - -0 -q -o " + Quote(out);
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[256];
  std::string text;
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  // The shell gives the status of the last command in a pipe, which is the program's and not that
  // of find.
  EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0);
  EXPECT_EQ(text, "2 converted, 0 skipped, 0 failed\n");
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"line\nfeed.jwk", "two words.jwc"}));

  // A list of lines, beside a PATH; a missing name fails like a missing PATH.
  ASSERT_TRUE(WriteWholeFile(f / "list", spaced + "\n\n" + in + "missing.jwc", SystemFileSystem()));
  PackRun lines = Pack({"-o", out, "--files-from", f / "list", Samples() + "/jws/door.jws"}, f);
  EXPECT_EQ(lines.Status, 1);
  EXPECT_NE(lines.Out.find("converted " + Samples() + "/jws/door.jws"), std::string::npos) << lines.Out;
  EXPECT_NE(lines.Out.find("converted " + spaced + " -> "), std::string::npos) << lines.Out;
  EXPECT_NE(lines.Out.find("failed " + in + "missing.jwc: no such file or folder"), std::string::npos);
  EXPECT_NE(lines.Out.find("\n2 converted, 0 skipped, 1 failed\n"), std::string::npos);

  // An empty list is an empty batch; a list that cannot be read stops the run before it starts.
  ASSERT_TRUE(WriteWholeFile(f / "empty", "", SystemFileSystem()));
  EXPECT_EQ(Pack({"-o", out, "--files-from", f / "empty"}, f).Out, "0 converted, 0 skipped, 0 failed\n");
  PackRun missing = Pack({"-o", out, "--files-from", f / "nowhere"}, f);
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Out, "");
  EXPECT_EQ(missing.Err, "kelvoran-pack: cannot open the file list " + (f / "nowhere") +
                             ": No such file or directory\n");
}

// A minimal machine or a container sets no locale at all: names are bytes to the program, so
// Japanese names in UTF-8 and in CP932 (0x95BD 0x96CA 0x907D, with a 0x5C trail byte in 0x835C)
// convert and print as they do under a UTF-8 locale.
TEST(KelvoranPack, JapaneseNamesConvertAlikeWithoutALocale) {
  ScratchFolder f;
  // The last byte of the CP932 folder name, 0x5C, is also the ASCII backslash. Code that took it
  // for a separator or an escape would lose the folder, so the name has to pass through as plain
  // bytes.
  const std::string in = f.MakeFolder("in"), utf8 = in + "\xE5\x9B\xB3\xE9\x9D\xA2/",
                    cp932 = in + "\x95\xBD\x96\xCA\x90\x7D\x83\x5C/";
  std::filesystem::create_directory(utf8);
  std::filesystem::create_directory(cp932);
  std::filesystem::copy_file(Samples() + "/jwc/floor.jwc", utf8 + "\xE5\xB9\xB3\xE9\x9D\xA2.jwc");
  std::filesystem::copy_file(Samples() + "/jww/plan-v600.jww", cp932 + "\x95\xBD\x96\xCA.jww");
  const std::string none = "env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES ";
  // LC_ALL overrides the other locale variables, so one setting is enough here, while the run
  // without a locale has to remove several. Both texts end with the space that Pack needs before
  // the program's path.
  const std::string utf8_locale = "env LC_ALL=C.UTF-8 ";
  const std::string out_none = f.MakeFolder("none"), out_utf8 = f.MakeFolder("utf8");
  PackRun bare = Pack({"-r", "-o", out_none, in}, f, none);
  PackRun with = Pack({"-r", "-o", out_utf8, in}, f, utf8_locale);
  EXPECT_EQ(bare.Status, 0) << bare.Out << bare.Err;
  EXPECT_NE(bare.Out.find("\n2 converted, 0 skipped, 0 failed\n"), std::string::npos) << bare.Out;
  std::string expected = with.Out;
  for (size_t at; (at = expected.find(out_utf8)) != std::string::npos;) expected.replace(at, out_utf8.size(), out_none);
  EXPECT_EQ(bare.Out, expected);
  EXPECT_EQ(bare.Err, with.Err);
  for (const std::string& name : {std::string("\xE5\x9B\xB3\xE9\x9D\xA2/\xE5\xB9\xB3\xE9\x9D\xA2.jwc"),
                                  std::string("\x95\xBD\x96\xCA\x90\x7D\x83\x5C/\x95\xBD\x96\xCA.jww")}) {
    // Checked before the comparison, because two empty contents would be equal as well.
    EXPECT_FALSE(FileContent(out_none + name).empty()) << name;
    EXPECT_EQ(FileContent(out_none + name), FileContent(out_utf8 + name)) << name;
  }
}

TEST(KelvoranPack, ProgressLineOnlyOnATerminalAndNeverWithQuiet) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  // script gives the program a terminal for both of its output streams.
  auto on_terminal = [&](const std::string& options) {
    // The command is quoted twice because two shells read it: the one started by popen, and the
    // one to which script hands its single command argument. The /dev/null after it takes the
    // place of script's log file.
    std::string cmd = "script -qec " + Quote(Quote(KELVORAN_PACK_BINARY) + " " + options + " -r -o " +
                                             Quote(out) + " " + Quote(Samples())) +
                      " /dev/null </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    std::string text;
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
    return text;
  };
  std::string shown = on_terminal("");
  // The carriage return goes back to the first column and \033[K wipes the line from there, so
  // each new state overwrites the last. The count runs to 8 because skipped files are counted as
  // well.
  EXPECT_NE(shown.find("\r\033[K[0/8] 0 B of "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[K[8/8] "), std::string::npos) << shown;
  // Each report line starts on a wiped line, and so does the summary: the progress is gone.
  EXPECT_NE(shown.find("\r\033[Kconverted " + Samples() + "/jwc/floor.jwc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[K6 converted, 2 skipped, 0 failed\r\n"), std::string::npos) << shown;
  std::string quiet = on_terminal("-q");
  // Equality excludes any trace of a progress line, wiping codes included. The line ends in \r\n
  // because the terminal turns each line feed into that pair.
  EXPECT_EQ(quiet, "6 converted, 2 skipped, 0 failed\r\n");
}

TEST(KelvoranPack, HelpFitsEightyColumnsAndEveryOptionIsDocumented) {
  ScratchFolder f;
  PackRun help = Pack({"--help"}, f);
  EXPECT_EQ(help.Out, cli::kUsage);
  std::set<std::string> long_options;
  std::istringstream in(help.Out);
  for (std::string line; std::getline(in, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    // An option line: "  -x, --long ..." or "      --long ..."; its description may go on
    // in lines that start further right.
    size_t first = line.find_first_not_of(' ');
    // An option line starts at column 2 with a short form or at column 6 without one. For an empty
    // line find_first_not_of gives npos, which is greater than 6, so the condition is decided
    // before line[first] is read.
    if (first < 2 || first > 6 || line[first] != '-') continue;
    size_t dashes = line.find("--");
    ASSERT_NE(dashes, std::string::npos) << "no long form: " << line;
    // Takes the text from the dashes up to the next space or equals sign. If neither follows, the
    // length becomes larger than the line, and substr stops at the line's end.
    long_options.insert(line.substr(dashes, line.find_first_of(" =", dashes) - dashes));
  }
  // A new option has to change this number as well; it also catches a help text whose layout the
  // loop above no longer recognises.
  EXPECT_EQ(long_options.size(), 11u);
  const std::string manual = FileContent(std::string(KELVORAN_SOURCE_DIR) + "/packaging/kelvoran-pack.1.scd");
  const std::string completion = FileContent(std::string(KELVORAN_SOURCE_DIR) + "/packaging/kelvoran-pack.bash-completion");
  for (const std::string& option : long_options) {
    // The man page's source sets bold text between asterisks. With both of them in the search, an
    // option is not found merely as the beginning of a longer one.
    EXPECT_NE(manual.find("*" + option + "*"), std::string::npos) << option << " is missing in the man page";
    EXPECT_NE(completion.find(option), std::string::npos) << option << " is missing in the completion";
  }
}

}  // namespace
}  // namespace kelvoran
#else
#include <gtest/gtest.h>

// Gives the Windows build one test under the same suite name, which appears in the results as
// skipped together with its reason.
TEST(KelvoranPack, RunsOnLinuxOnly) { GTEST_SKIP() << "driven through bash and a terminal (script); windows_pack_test.sh runs the Windows program"; }
#endif
