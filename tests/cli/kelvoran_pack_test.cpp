#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli/deep_tree.h"
#include "conversion/scratch_folder.h"
#include "kelvoran/version.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

struct PackRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs kelvoran-pack with the arguments (each quoted) and captures both streams.
PackRun Pack(const std::vector<std::string>& args, const ScratchFolder& f) {
  std::string cmd = Quote(KELVORAN_PACK_BINARY);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " 2>" + Quote(f / "stderr.txt");
  PackRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  int status = ::pclose(p);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Err = FileContent(f / "stderr.txt");
  std::filesystem::remove(f / "stderr.txt");
  return r;
}

std::string Samples() { return std::string(KELVORAN_SOURCE_DIR) + "/samples"; }

TEST(KelvoranPack, CommittedSamplesAreWhatTheGeneratorWrites) {
  ScratchFolder f;
  ASSERT_EQ(std::system((Quote(KELVORAN_MAKE_SAMPLES_BINARY) + " " + Quote(f / "s")).c_str()), 0);
  for (const auto& e : std::filesystem::recursive_directory_iterator(f / "s")) {
    if (!e.is_regular_file()) continue;
    std::string rel = std::filesystem::relative(e.path(), f / "s").string();
    EXPECT_EQ(FileContent(e.path().string()), FileContent(Samples() + "/" + rel)) << rel;
  }
}

TEST(KelvoranPack, ConvertsATreeAndReportsEachFile) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  PackRun r = Pack({"-r", "-o", out, Samples()}, f);
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  std::string s = Samples();
  EXPECT_NE(r.Out.find("converted " + s + "/jwc/floor.jwc -> " + out + "jwc/floor.jwc\n"), std::string::npos);
  EXPECT_NE(r.Out.find("skipped " + s + "/other/notes.txt: not a drawing\n"), std::string::npos);
  EXPECT_NE(r.Out.find("skipped " + s + "/other/renamed.jwc: wrong signature for JWC\n"), std::string::npos);
  EXPECT_NE(r.Out.find("\n6 converted, 2 skipped, 0 failed\n"), std::string::npos) << r.Out;
  EXPECT_EQ(FolderEntries(out + "jww"), (std::vector<std::string>{"old-v300.jww", "plan-v600.jww", "site-v700.jww"}));
  EXPECT_EQ(FolderEntries(out + "jwk"), std::vector<std::string>{"north.jwk"});

  // A second run keeps the first outputs as backups; without -r only direct files count.
  PackRun again = Pack({"-q", "-o", out + "jww", s + "/jww"}, f);
  EXPECT_EQ(again.Status, 0);
  EXPECT_EQ(again.Out, "3 converted, 0 skipped, 0 failed\n");
  EXPECT_EQ(FolderEntries(out + "jww"), (std::vector<std::string>{"old-v300.BAK", "old-v300.jww",
                                                                  "plan-v600.BAK", "plan-v600.jww",
                                                                  "site-v700.BAK", "site-v700.jww"}));
  PackRun flat = Pack({"-o", out, s}, f);
  EXPECT_EQ(flat.Out, "0 converted, 0 skipped, 0 failed\n");
}

TEST(KelvoranPack, DryRunPrintsTheMapAndWritesNothing) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  PackRun r = Pack({"--dry-run", "-o", out, Samples() + "/jwk/north.jwk"}, f);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "planned " + Samples() + "/jwk/north.jwk (JWK)\n"
                   "  group 3 -> 0: layer 7 -> 0\n"
                   "  group 5 -> 1: layer 2 -> 0, layer 8 -> 1\n"
                   "1 planned, 0 skipped, 0 failed\n");
  EXPECT_TRUE(FolderEntries(out).empty());
}

TEST(KelvoranPack, FailuresAndRefusalsGiveExitStatusOne) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  ASSERT_TRUE(WriteWholeFile(in + "broken.jww", "JwwData.\x02\x00"));
  std::filesystem::copy_file(Samples() + "/jws/door.jws", in + "door.jws");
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
  EXPECT_EQ(FolderEntries(in), (std::vector<std::string>{"broken.jww", "door.jws", "north.jwk"}));
}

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
  for (size_t p; (p = expected.find(one)) != std::string::npos;) expected.replace(p, one.size(), two);
  EXPECT_EQ(b.Out, expected);
  for (const char* rel : {"jww/site-v700.jww", "jwc/floor.jwc", "jws/door.jws"})
    EXPECT_EQ(FileContent(one + rel), FileContent(two + rel)) << rel;
}

// Every regular file under folder, by its path relative to folder.
std::map<std::string, ByteString> TreeContent(const std::string& folder) {
  std::map<std::string, ByteString> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), folder).string()] = FileContent(e.path().string());
  return files;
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
  for (const char* closing : {">&-", "<&- >/dev/null", "2>&- >/dev/null", "<&- >&- 2>&-"}) {
    std::string out = f.MakeFolder("closed" + std::to_string(n++));
    std::string cmd = Quote(KELVORAN_PACK_BINARY) + " -r -j 2 -o " + Quote(out) + " " +
                      Quote(Samples()) + " " + closing;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << closing;
    std::map<std::string, ByteString> got = TreeContent(out);
    ASSERT_EQ(got.size(), expected.size()) << closing;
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
  ASSERT_GE(deep.size(), 4096u);

  PackRun r = Pack({"-r", "-o", out, in}, f);
  EXPECT_EQ(r.Status, 1);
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
  EXPECT_FALSE(std::filesystem::exists(packed + "packed"));
  EXPECT_EQ(FolderEntries(packed + "jwk"), (std::vector<std::string>{"north.BAK", "north.jwk"}));
}

TEST(KelvoranPack, LeavesNoTemporaryFolderBehind) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out"), tmp = f.MakeFolder("tmp");
  std::string cmd = "TMPDIR=" + Quote(tmp) + " " + Quote(KELVORAN_PACK_BINARY) + " -q -r -o " +
                    Quote(out) + " " + Quote(Samples()) + " >/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(FolderEntries(tmp).empty());
}

}  // namespace
}  // namespace kelvoran
