// The real program driven through bash and Linux tools; on Windows, tests/cli/windows_pack_test.sh
// drives kelvoran-pack.exe under Wine instead.
#ifndef _WIN32
// A batch must never lose, misplace or misreport a drawing, whatever the user names and
// whatever the environment does to the run. Each case runs the real program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "conversion/scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

// Wraps s in single quotes, the one shell form where nothing inside is special. A quote in s
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The result
// can be quoted again, which Shell relies on when it wraps a command whose arguments have already
// been through here.
std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Already quoted, so it joins straight into a command. Sample returns a bare path instead: callers
// quote it for a command, and use it as it is for file calls and for the text they expect in the
// report.
std::string Pack() { return Q(KELVORAN_PACK_BINARY); }
std::string Sample(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

// Status keeps -1 when the shell did not exit normally, so a run that breaks off cannot pass for
// an exit code.
struct ShellRun {
  int Status = -1;
  std::string Out;
};

// Runs a bash command line and captures its standard output.
ShellRun Shell(const std::string& command) {
  ShellRun r;
  // popen hands its text to sh, which strips the outer quotes and passes the whole command to bash
  // as one argument. Only standard output is captured; what goes to standard error shows up in the
  // test's own log.
  FILE* p = ::popen(("bash -c " + Q(command)).c_str(), "r");
  // The pipe is read to its end before pclose waits for the child; waiting first would hang as
  // soon as the output filled the pipe.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  int status = ::pclose(p);
  // This is the exit code of the shell. A program killed by a signal while bash waits for it
  // appears as 128 plus the signal number.
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Throws when the sample is absent, which ends the test at once rather than letting it run on an
// empty folder.
void Copy(const char* sample, const std::string& to) {
  std::filesystem::copy_file(Sample(sample), to, std::filesystem::copy_options::overwrite_existing);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// rfind with position 0 matches the prefix only at the start of a name. Subfolders are searched
// too, since outputs of a recursive run lie below the top folder.
bool NoTemporaryFiles(const std::string& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename().string().rfind(".kelvoran-tmp-", 0) == 0) return false;
  return true;
}

// Both drawings map to out/a.jwc. The first takes it and the second is refused by name, which
// makes the exit code 1 although one file was converted.
TEST(BatchSafety, TwoItemsNeverShareAnOutput) {
  ScratchFolder f;
  std::string d1 = f.MakeFolder("d1"), d2 = f.MakeFolder("d2"), out = f.MakeFolder("out");
  Copy("jwc/floor.jwc", d1 + "a.jwc");
  Copy("jwc/floor.jwc", d2 + "a.jwc");
  ASSERT_TRUE(WriteWholeFile(out + "a.jwc", "the user's previous output", SystemFileSystem()));
  ShellRun r = Shell(Pack() + " -o " + Q(out) + " " + Q(d1) + " " + Q(d2));
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_TRUE(Has(r.Out, "converted " + d1 + "a.jwc -> " + out + "a.jwc")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "failed " + d2 + "a.jwc: refused, " + out + "a.jwc is already the output of " + d1 + "a.jwc"))
      << r.Out;
  // Also shows that the output was replaced just once: a second write would have moved the first
  // conversion into the backup, over the user's file.
  EXPECT_EQ(FileContent(out + "a.BAK"), "the user's previous output");
  EXPECT_TRUE(Has(r.Out, "1 converted, 0 skipped, 1 failed"));
}

// A/x.jws would be written to B/x.jws, which is itself a drawing of the batch. It must stay as it
// was, with no backup made, while A/x.jww has no such clash and is still converted.
TEST(BatchSafety, AnOutputFolderThatIsAlsoASourceLosesNothing) {
  ScratchFolder f;
  std::string a = f.MakeFolder("A"), b = f.MakeFolder("B");
  Copy("jws/door.jws", a + "x.jws");
  Copy("jww/plan-v600.jww", a + "x.jww");
  Copy("jws/door.jws", b + "x.jws");
  // Read before the run, as the file itself is what the run could change.
  ByteString b_symbol = FileContent(b + "x.jws");
  ShellRun r = Shell(Pack() + " -o " + Q(b) + " " + Q(a) + " " + Q(b));
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_EQ(FileContent(b + "x.jws"), b_symbol) << r.Out;
  EXPECT_FALSE(std::filesystem::exists(b + "x.BAK")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "converted " + a + "x.jww")) << r.Out;
}

TEST(BatchSafety, NothingIsWrittenThroughALinkInTheOutputTree) {
  ScratchFolder f;
  std::string src = f.MakeFolder("src"), out = f.MakeFolder("out"), elsewhere = f.MakeFolder("elsewhere");
  f.MakeFolder("src/sub");
  Copy("jwc/floor.jwc", src + "sub/a.jwc");
  ASSERT_TRUE(WriteWholeFile(elsewhere + "a.jwc", "someone else's drawing", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(elsewhere + "a.BAK", "someone else's backup", SystemFileSystem()));
  // With -r, src/sub/a.jwc belongs at out/sub/a.jwc, and this link would lead that path into the
  // other folder. The link is made last, after the files it could endanger exist.
  std::filesystem::create_directory_symlink(elsewhere, out + "sub");
  ShellRun r = Shell(Pack() + " -r -o " + Q(out) + " " + Q(src));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Out, "is a symbolic link")) << r.Out;
  // The full listing is compared, so a stray temporary file or an additional backup fails the test
  // as well.
  EXPECT_EQ(FolderEntries(elsewhere), (std::vector<std::string>{"a.BAK", "a.jwc"}));
  EXPECT_EQ(FileContent(elsewhere + "a.jwc"), "someone else's drawing");
}

TEST(BatchSafety, AFileTooLargeForMemoryFailsAloneAndTheBatchGoesOn) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out"), tmp = f.MakeFolder("tmp");
  ASSERT_TRUE(WriteWholeFile(in + "a-huge.jww", "JwwData.", SystemFileSystem()));
  // 200 << 30 is 200 x 1,073,741,824 = 214,748,364,800, the size the message below must give. A
  // sparse file has that length without taking the disk space.
  std::filesystem::resize_file(in + "a-huge.jww", 200ULL << 30);  // sparse
  Copy("jwc/floor.jwc", in + "b.jwc");
  // The size failure must read the same with and without -n. For b.jwc only the path is looked
  // for, so the check does not depend on the words around it.
  for (const char* flags : {"", "-n"}) {
    ShellRun r = Shell("TMPDIR=" + Q(tmp) + " " + Pack() + " " + flags + " -o " + Q(out) + " " + Q(in));
    EXPECT_EQ(r.Status, 1) << flags;
    EXPECT_TRUE(Has(r.Out, "failed " + in + "a-huge.jww: not enough memory for a file of 214748364800 bytes"))
        << r.Out;
    EXPECT_TRUE(Has(r.Out, in + "b.jwc")) << r.Out;
    EXPECT_TRUE(FolderEntries(tmp).empty());
  }
}

TEST(BatchSafety, SignalsAndAClosedReportLeaveNothingBehind) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), tmp = f.MakeFolder("tmp");
  // Enough drawings that plenty is left to report once head has taken its single line and closed
  // the pipe.
  for (int i = 0; i < 300; ++i) Copy("jww/site-v700.jww", in + "d" + std::to_string(1000 + i) + ".jww");
  struct Case {
    const char* Name;
    std::string Command;  // OUT stands for the output folder
  } cases[] = {
      {"report reader gone", Pack() + " -o OUT " + Q(in) + " | head -1"},
      {"hang-up", "(" + Pack() + " -o OUT " + Q(in) + " >/dev/null & p=$!; sleep 0.1; kill -HUP $p; wait $p)"},
      {"terminate", "(" + Pack() + " -o OUT " + Q(in) + " >/dev/null & p=$!; sleep 0.1; kill -TERM $p; wait $p)"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so leftovers are traced to the case that made them. The names
    // contain spaces, hence the quoting when OUT is replaced.
    std::string out = f.MakeFolder(std::string("out-") + c.Name);
    std::string command = c.Command;
    command.replace(command.find("OUT"), 3, Q(out));
    // Without pipefail the pipeline would answer with the status of head, hiding how the program
    // ended.
    ShellRun r = Shell("set -o pipefail; TMPDIR=" + Q(tmp) + " " + command);
    EXPECT_NE(r.Status, 129) << c.Name;
    // 141 is 128 + 13, a death by SIGPIPE: the program has to notice the closed report itself and
    // still clean up.
    EXPECT_NE(r.Status, 141) << c.Name;
    EXPECT_TRUE(NoTemporaryFiles(out)) << c.Name;
    EXPECT_TRUE(FolderEntries(tmp).empty()) << c.Name;
  }
}

TEST(BatchSafety, AnUnusableTemporaryFolderFailsOnlyTheFilesThatNeedIt) {
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  // The folder "missing" is never created. The JWC drawing converts regardless; the JWW one needs
  // a place for its bound images and fails with the system's reason.
  ShellRun r = Shell("TMPDIR=" + Q(f / "missing") + " " + Pack() + " -o " + Q(out) + " " + Q(Sample("jwc/floor.jwc")) +
                " " + Q(Sample("jww/site-v700.jww")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_TRUE(Has(r.Out, "converted " + Sample("jwc/floor.jwc"))) << r.Out;
  EXPECT_TRUE(Has(r.Out, "failed " + Sample("jww/site-v700.jww") + ": cannot create a temporary folder for bound images in " +
                             f / "missing" + ": No such file or directory"))
      << r.Out;
}

TEST(BatchSafety, RefusedThreadsMeanFewerWorkersNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer's shadow memory";
#endif
  ScratchFolder f;
  std::string out = f.MakeFolder("out");
  // ulimit -v counts in KiB, so this is about 293 MiB of address space. 64 thread stacks at the
  // usual 8 MiB would reserve 512 MiB, so some threads cannot start, yet the run must exit with 0.
  ShellRun r = Shell("ulimit -v 300000; " + Pack() + " -q -r -j 64 -o " + Q(out) + " " + Q(Sample("")));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(std::filesystem::exists(out + "jww/site-v700.jww"));
  EXPECT_TRUE(NoTemporaryFiles(out));
}

// Many small files, half of them with a previous output: the batch's own workload.
void ManyDrawings(const std::string& in, const std::string& out, int count) {
  const ByteString drawing = FileContent(Sample("jwc/floor.jwc"));
  for (int i = 0; i < count; ++i) {
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
    // with fewer drawings and fails on the totals.
    ASSERT_TRUE(WriteWholeFile(in + "d" + std::to_string(i) + ".jwc", drawing, SystemFileSystem()));
    if (i % 2 == 0) {
      ASSERT_TRUE(WriteWholeFile(out + "d" + std::to_string(i) + ".jwc", "previous output", SystemFileSystem()));
    }
  }
}

// converted files in all, of which the first drawings ones were made by ManyDrawings.
void ExpectAllConvertedAndEveryPreviousOutputKept(const ShellRun& r, const std::string& out, int converted,
                                                  int drawings) {
  // The report is cut to 2000 characters to keep a failure message readable when thousands of
  // files are listed.
  EXPECT_EQ(r.Status, 0) << r.Out.substr(0, 2000);
  EXPECT_TRUE(Has(r.Out, std::to_string(converted) + " converted, 0 skipped, 0 failed")) << r.Out.substr(0, 2000);
  int kept = 0;
  // Steps by two to visit the even numbers that were given a previous output; each match adds 1.
  // For 2000 drawings that is 1000, and the rounding up covers odd counts: 5 drawings give 0, 2
  // and 4, so 3.
  for (int i = 0; i < drawings; i += 2) kept += FileContent(out + "d" + std::to_string(i) + ".BAK") == "previous output";
  EXPECT_EQ(kept, (drawings + 1) / 2);
  EXPECT_TRUE(NoTemporaryFiles(out));
}

TEST(BatchSafety, FewDescriptorsAndManyWorkersFailNoFile) {
  // 16 workers each holding a group of outputs open would need more than 256 descriptors.
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  ManyDrawings(in, out, 2000);
  // The hard limit is lowered along with the soft one, because a process may raise its soft limit
  // as far as the hard one.
  ShellRun r = Shell("ulimit -Sn 256 -Hn 256; " + Pack() + " -q -j 16 -o " + Q(out) + " " + Q(in));
  ExpectAllConvertedAndEveryPreviousOutputKept(r, out, 2000, 2000);
}

TEST(BatchSafety, LittleMemoryAndManyWorkersFailNoFileAndEndNoBatch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer's shadow memory";
#endif
  ScratchFolder f;
  std::string in = f.MakeFolder("in");
  // The previous outputs made here go to a folder no run uses. Every run below gets its own output
  // folder with its own set, since a run turns them into backups.
  ManyDrawings(in, f.MakeFolder("unused"), 200);
  for (const char* sample : {"jww/site-v700.jww", "jww/plan-v600.jww", "jws/door.jws", "jwk/north.jwk"})
    for (int i = 0; i < 10; ++i) Copy(sample, in + std::to_string(i) + "-" + std::filesystem::path(sample).filename().string());
  for (const char* limit : {"300000", "150000", "80000"}) {
    // Which allocation fails depends on how the threads happen to interleave, so each limit is
    // tried three times.
    for (int run = 0; run < 3; ++run) {
      std::string out = f.MakeFolder(std::string("out-") + limit + "-" + std::to_string(run));
      for (int i = 0; i < 200; i += 2) {
        ASSERT_TRUE(WriteWholeFile(out + "d" + std::to_string(i) + ".jwc", "previous output", SystemFileSystem()));
      }
      ShellRun r = Shell(std::string("ulimit -v ") + limit + "; " + Pack() + " -q -j 64 -o " + Q(out) + " " + Q(in));
      SCOPED_TRACE(std::string("ulimit -v ") + limit);
      // 240 is the 200 small drawings plus ten copies of each of four samples; only the 200 have
      // previous outputs to count.
      ExpectAllConvertedAndEveryPreviousOutputKept(r, out, 240, 200);
    }
  }
}

TEST(BatchSafety, AListingOfAHundredThousandFilesFitsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer's shadow memory";
#endif
  // Whole outcomes reserved for every listed file took 11 KB each: 1.1 GB here.
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  for (int folder = 0; folder < 100; ++folder) {
    std::string sub = f.MakeFolder("in/folder-" + std::to_string(folder));
    for (int i = 0; i < 1000; ++i) {
      // Empty files are enough, as only the listing is under test. Each is closed at once, so the
      // test does not run out of descriptors itself.
      int fd = ::open((sub + "notes-" + std::to_string(i) + ".txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  for (int i = 0; i < 5; ++i) Copy("jwc/floor.jwc", in + "d" + std::to_string(i) + ".jwc");
  // 1,000,000 KiB is 1.024 GB, just below the 1.1 GB named above. The status is that of tail, so
  // the exact summary line is what proves the run finished.
  ShellRun r = Shell("ulimit -v 1000000; " + Pack() + " -r -o " + Q(out) + " " + Q(in) + " | tail -1");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out, "5 converted, 100000 skipped, 0 failed\n");
}

TEST(BatchSafety, TheSameDrawingNamedTwiceIsConvertedOnceAndTheBatchSucceeds) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  Copy("jwc/floor.jwc", in + "x.jwc");
  // A folder, a file in it, the folder again, and a list made of two lists.
  ShellRun r = Shell("(echo " + Q(in + "x.jwc") + "; echo " + Q(in + "../in/x.jwc") + "; echo " + Q(in + "x.jwc") +
                     ") > " + Q(f / "list") + "; " + Pack() + " -o " + Q(out) + " " + Q(in) + " " +
                     Q(in + "x.jwc") + " " + Q(in) + " --files-from " + Q(f / "list"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  // One converted line, five skipped and the summary. The repeats are the file and the folder on
  // the command line, and the three lines of the list.
  EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 7) << r.Out;
  EXPECT_TRUE(Has(r.Out, "converted " + in + "x.jwc")) << r.Out;
  // The line feed in the expected text separates a repeat under the same spelling from one under
  // another, where the report goes on to give the first name.
  EXPECT_TRUE(Has(r.Out, "skipped " + in + "x.jwc: named twice\n")) << r.Out;
  // The folder is reported without its trailing slash, so the slash is cut off here.
  EXPECT_TRUE(Has(r.Out, "skipped " + in.substr(0, in.size() - 1) + ": named twice\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "skipped " + in + "../in/x.jwc: named twice, first as " + in + "x.jwc")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "1 converted, 5 skipped, 0 failed")) << r.Out;
}

TEST(BatchSafety, NamesWithControlBytesStayOnOneLine) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  Copy("jwk/north.jwk", in + "a\nb\x1b.jwk");
  ShellRun r = Shell(Pack() + " -o " + Q(out) + " " + Q(in));
  EXPECT_EQ(r.Status, 0);
  EXPECT_TRUE(Has(r.Out, "a\\nb\\e.jwk")) << r.Out;
  // One line for the drawing and one for the summary; a raw line feed from the name would make it
  // three.
  EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 2) << r.Out;
}

}  // namespace
}  // namespace kelvoran
#else
#include <gtest/gtest.h>

// Keeps the suite visible on Windows as a skipped test instead of leaving it empty.
TEST(BatchSafety, RunsOnLinuxOnly) { GTEST_SKIP() << "driven through bash with ulimit, signals and FIFOs; windows_pack_test.sh runs the Windows program"; }
#endif
