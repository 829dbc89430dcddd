#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "conversion/convert.h"
#include "conversion/image_folder.h"
#include "conversion/output_file.h"
#include "failing_file_system.h"
#include "scratch_folder.h"
#include "util/file_system.h"

namespace kelvoran {
namespace {

using testing::FailingFileSystem;
using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

struct Sample {
  DrawingFormat Format;
  const char* Path;
};

// One drawing of each format: every test here runs its faults over all four.
constexpr Sample kSamples[] = {
    {DrawingFormat::Jww, "jww/site-v700.jww"},
    {DrawingFormat::Jws, "jws/door.jws"},
    {DrawingFormat::Jwc, "jwc/floor.jwc"},
    {DrawingFormat::Jwk, "jwk/north.jwk"},
};

std::string SamplePath(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

// For N = 1, 2, 3, ... the Nth file-system call of a conversion fails, until N passes the
// number of calls a conversion makes. Whatever fails, the source is untouched, no
// temporary or partial file is left, and the previous output survives whole, under its
// own name or as the backup. A failure the conversion can live with (closing a file it
// has read, removing the older backup) may still end in a converted file.
TEST(FaultInjection, EveryFailedStepLeavesTheDrawingsIntact) {
  for (const Sample& s : kSamples) {
    ScratchFolder f;
    std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
    std::string name = std::filesystem::path(s.Path).filename().string();
    std::filesystem::copy_file(SamplePath(s.Path), in + name);
    const ByteString source = FileContent(in + name);
    const std::string backup = BackupPathOf(out + name);
    bool converted = false, reached = true;
    for (int n = 1; n < 200 && reached; ++n) {
      SCOPED_TRACE(std::string(s.Path) + " failing call " + std::to_string(n));
      ASSERT_TRUE(WriteWholeFile(out + name, "previous output", SystemFileSystem()));
      ASSERT_TRUE(WriteWholeFile(backup, "older backup", SystemFileSystem()));
      FailingFileSystem fs(n);
      const std::string temp = f.MakeFolder("temp");
      FixedImageFolder images(temp, fs);
      ConvertOptions options;
      options.Images = &images;
      options.MapSourcesFrom = 0;  // the mapping is one of the calls that may fail
      ItemOutcome r = ConvertItem(in + name, out + name, fs, options);
      converted = r.Result == ItemResult::Converted;
      reached = n <= fs.Calls();
      if (!reached) {
        EXPECT_TRUE(converted) << r.Reason;  // a conversion without any failure
        EXPECT_TRUE(FolderEntries(temp).empty());
      }
      if (!converted) {
        EXPECT_FALSE(r.Reason.empty());
      }

      EXPECT_EQ(FileContent(in + name), source);
      EXPECT_EQ(FolderEntries(in), std::vector<std::string>{name});
      for (const std::string& e : FolderEntries(out))
        EXPECT_TRUE(e == name || e == std::filesystem::path(backup).filename().string()) << e;
      ByteString now = FileContent(out + name), saved = FileContent(backup);
      if (converted) {
        EXPECT_TRUE(HasFormatSignature(FormatOf(s.Format), out + name, SystemFileSystem()));
        EXPECT_EQ(saved, "previous output");
      } else {
        // No new output at all, and the previous one still under its name.
        EXPECT_EQ(now, "previous output") << now.size();
      }
      std::filesystem::remove(out + name);
      std::filesystem::remove(backup);
    }
    EXPECT_FALSE(reached) << s.Path;
  }
}

// The same for a batch whose outputs are put in place as one group: whichever call fails,
// while writing any file or while committing the group, each output name holds the
// previous output or the whole new file (and then the previous one is the backup), an
// item is reported converted exactly when its new file is in place, and no temporary
// file is left.
TEST(FaultInjection, AGroupCommitLeavesEachOutputOldOrNew) {
  ScratchFolder f;
  std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  for (const Sample& s : kSamples) {
    std::string name = std::filesystem::path(s.Path).filename().string();
    std::filesystem::copy_file(SamplePath(s.Path), in + name);
  }
  bool reached = true;
  for (int n = 1; n < 400 && reached; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    for (const Sample& s : kSamples) {
      std::string name = std::filesystem::path(s.Path).filename().string();
      ASSERT_TRUE(WriteWholeFile(out + name, "previous output", SystemFileSystem()));
      std::filesystem::remove(BackupPathOf(out + name));
    }
    FailingFileSystem fs(n);
    const std::string temp = f.MakeFolder("temp");
    FixedImageFolder images(temp, fs);
    std::vector<ItemOutcome> outcomes;
    {
      OutputGroup group(fs);
      ConvertOptions options;
      options.Images = &images;
      options.Group = &group;
      for (const Sample& s : kSamples) {
        std::string name = std::filesystem::path(s.Path).filename().string();
        outcomes.push_back(ConvertItem(in + name, out + name, fs, options));
      }
      for (const OutputGroup::Result& r : group.Commit())
        for (size_t k = 0; k < outcomes.size(); ++k)
          if (r.Path == out + std::filesystem::path(kSamples[k].Path).filename().string())
            SettleCommit(outcomes[k], r);
    }
    reached = n <= fs.Calls();
    for (size_t k = 0; k < outcomes.size(); ++k) {
      const Sample& s = kSamples[k];
      std::string name = std::filesystem::path(s.Path).filename().string();
      ByteString now = FileContent(out + name), saved = FileContent(BackupPathOf(out + name));
      if (!reached) {
        EXPECT_EQ(outcomes[k].Result, ItemResult::Converted) << outcomes[k].Reason;
      }
      if (outcomes[k].Result == ItemResult::Converted) {
        EXPECT_TRUE(HasFormatSignature(FormatOf(s.Format), out + name, SystemFileSystem())) << name;
        EXPECT_EQ(now.size(), outcomes[k].OutputBytes) << name;
        EXPECT_EQ(saved, "previous output") << name;
      } else {
        EXPECT_FALSE(outcomes[k].Reason.empty()) << name;
        EXPECT_EQ(now, "previous output") << name << " " << now.size();
      }
    }
    for (const std::string& e : FolderEntries(out))
      EXPECT_EQ(e.find(kOutputTempPrefix), std::string::npos) << e;
  }
  EXPECT_FALSE(reached);
}

// The commit itself over previous outputs and older backups, on a disk with links and on
// one without: whichever of its calls fails, no output name is ever left without a file.
// Each holds its previous output or the whole new file, the previous output is under its
// name or as the backup (an older backup is replaced only by it), a file is converted
// exactly when its new output is in place, and no temporary name is left.
TEST(FaultInjection, ACommitOverPreviousOutputsNeverLeavesANameEmpty) {
  for (const bool links : {true, false}) {
    ScratchFolder f;
    std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
    std::vector<std::string> names;
    for (const Sample& s : kSamples) {
      names.push_back(std::filesystem::path(s.Path).filename().string());
      std::filesystem::copy_file(SamplePath(s.Path), in + names.back());
    }
    bool reached = true;
    int calls = 0;
    for (int n = 1; n < 100 && reached; ++n) {
      SCOPED_TRACE(std::string(links ? "links" : "no links") + ", failing call " + std::to_string(n) + " of the commit");
      for (size_t k = 0; k < names.size(); ++k) {
        // A failed last rename leaves the backup a second name of the previous output.
        std::filesystem::remove(out + names[k]);
        std::filesystem::remove(BackupPathOf(out + names[k]));
        ASSERT_TRUE(WriteWholeFile(out + names[k], "previous " + names[k], SystemFileSystem()));
        ASSERT_TRUE(WriteWholeFile(BackupPathOf(out + names[k]), "older " + names[k], SystemFileSystem()));
      }
      FailingFileSystem fs(0, links);
      std::vector<ItemOutcome> outcomes;
      OutputGroup group(fs);
      ConvertOptions options;
      options.Group = &group;
      for (const std::string& name : names) {
        outcomes.push_back(ConvertItem(in + name, out + name, fs, options));
        ASSERT_EQ(outcomes.back().Result, ItemResult::Converted) << outcomes.back().Reason;
        ASSERT_EQ(FileContent(out + name), "previous " + name) << "kept until the commit";
      }
      fs.FailFromNow(n);
      const int before = fs.Calls();
      for (const OutputGroup::Result& r : group.Commit())
        for (size_t k = 0; k < names.size(); ++k)
          if (r.Path == out + names[k]) SettleCommit(outcomes[k], r);
      reached = n <= fs.Calls() - before;
      calls = std::max(calls, fs.Calls() - before);
      for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        ByteString now = FileContent(out + name), saved = FileContent(BackupPathOf(out + name));
        if (!reached) {
          EXPECT_EQ(outcomes[k].Result, ItemResult::Converted) << outcomes[k].Reason;
        }
        if (outcomes[k].Result == ItemResult::Converted) {
          EXPECT_TRUE(HasFormatSignature(FormatOf(kSamples[k].Format), out + name, SystemFileSystem())) << name;
          EXPECT_EQ(now.size(), outcomes[k].OutputBytes) << name;
          EXPECT_EQ(saved, "previous " + name);
        } else {
          EXPECT_EQ(now, "previous " + name);
          // Without links, the previous output that went back to its name after a failed
          // last rename takes the older backup's place with it.
          EXPECT_TRUE(saved == "older " + name || saved == "previous " + name || (!links && saved.empty())) << saved;
          EXPECT_TRUE(outcomes[k].Why == Cause::CannotBackUp || outcomes[k].Why == Cause::CannotWrite)
              << outcomes[k].Reason;
        }
      }
      for (const std::string& e : FolderEntries(out)) EXPECT_EQ(e.find(kOutputTempPrefix), std::string::npos) << e;
    }
    EXPECT_FALSE(reached);
    // Each file with a previous output: a link, a rename over the backup and the rename in
    // place; without links, the refused link and two renames.
    EXPECT_GE(calls, static_cast<int>(3 * names.size()));
  }
}

// Fails every call of one kind as a file that another program holds open would (EBUSY),
// or as a file marked read-only (EACCES), and names a program where asked who holds it.
class HeldFileSystem : public FileSystem {
 public:
  enum class Step { Open, Read, Link, MoveAside, PutInPlace };
  HeldFileSystem(Step step, int error) : step_(step), error_(error) {}
  SystemHandle OpenForReading(const std::string& p, Links l) override {
    return Held(Step::Open) ? kNoHandle : FileSystem::OpenForReading(p, l);
  }
  int64_t Read(SystemHandle h, void* b, size_t n) override { return Held(Step::Read) ? -1 : FileSystem::Read(h, b, n); }
  bool Link(const std::string& a, const std::string& b) override { return !Held(Step::Link) && FileSystem::Link(a, b); }
  bool Move(const std::string& a, const std::string& b) override {
    return !Held(Step::MoveAside) && FileSystem::Move(a, b);
  }
  bool PutInPlace(SystemHandle h, const std::string& t, const std::string& p) override {
    return !Held(Step::PutInPlace) && FileSystem::PutInPlace(h, t, p);
  }
  std::string HolderOf(const std::string&) override { return error_ == EBUSY ? "viewer.exe" : ""; }

 private:
  bool Held(Step step) {
    if (step != step_) return false;
    errno = error_;
    return true;
  }
  Step step_;
  int error_;
};

// A file held by another program, at whichever step, fails with a cause of its own and a
// reason that names the program; a read-only previous output is said to be read-only only
// where the system keeps that mark (elsewhere the same refusal is the folder's rights).
// Either way the source, the previous output and its backup stay as they were.
TEST(FaultInjection, AHeldOrReadOnlyFileFailsWithItsOwnCause) {
  using Step = HeldFileSystem::Step;
  ScratchFolder f;
  const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
  std::filesystem::copy_file(SamplePath("jwc/floor.jwc"), in + "floor.jwc");
  const std::string output = out + "floor.jwc", backup = out + "floor.BAK";
  const std::string read_only = kReadOnlyMarkKept ? "the previous output " + output + " is read-only and was left as it is"
                                                  : "cannot move the previous output aside to " + backup +
                                                        ": Permission denied";
  struct Case {
    Step At;
    int Error;
    bool Grouped;
    Cause Why;
    std::string Reason;
  } cases[] = {
      {Step::Open, EBUSY, false, Cause::HeldOpen, "another program has the file open (viewer.exe)"},
      {Step::Read, EBUSY, false, Cause::HeldOpen, "another program has the file open (viewer.exe)"},
      {Step::Link, EBUSY, false, Cause::HeldOpen,
       "another program has the previous output " + output + " open (viewer.exe)"},
      {Step::MoveAside, EBUSY, false, Cause::HeldOpen,
       "another program has the previous output " + output + " open (viewer.exe)"},
      {Step::MoveAside, EBUSY, true, Cause::HeldOpen,
       "another program has the previous output " + output + " open (viewer.exe)"},
      {Step::PutInPlace, EBUSY, false, Cause::HeldOpen, "another program has the output " + output + " open (viewer.exe)"},
      {Step::PutInPlace, EBUSY, true, Cause::HeldOpen, "another program has the output " + output + " open (viewer.exe)"},
      {Step::MoveAside, EACCES, false, Cause::CannotBackUp, read_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Reason + (c.Grouped ? " (grouped)" : ""));
    ASSERT_TRUE(WriteWholeFile(output, "previous output", SystemFileSystem()));
    ASSERT_TRUE(WriteWholeFile(backup, "older backup", SystemFileSystem()));
    if (c.Error == EACCES) std::filesystem::permissions(output, std::filesystem::perms::owner_read);
    HeldFileSystem fs(c.At, c.Error);
    ConvertOptions options;
    ItemOutcome o;
    {
      OutputGroup group(fs);
      if (c.Grouped) options.Group = &group;
      o = ConvertItem(in + "floor.jwc", output, fs, options);
      if (c.Grouped)
        for (const OutputGroup::Result& r : group.Commit()) SettleCommit(o, r);
    }
    EXPECT_EQ(o.Result, ItemResult::Failed);
    EXPECT_EQ(o.Why, c.Why);
    EXPECT_EQ(o.Reason, c.Reason);
    if (c.Error == EACCES)
      std::filesystem::permissions(output, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The previous output never leaves its name; only a refused last rename finds it
    // under its backup name too, which it took in the step before.
    EXPECT_EQ(FileContent(output), "previous output");
    EXPECT_EQ(FileContent(backup), c.At == Step::PutInPlace ? "previous output" : "older backup");
    for (const std::string& e : FolderEntries(out)) EXPECT_EQ(e.find(kOutputTempPrefix), std::string::npos) << e;
    std::filesystem::remove(output);
  }
  EXPECT_EQ(FileContent(in + "floor.jwc"), FileContent(SamplePath("jwc/floor.jwc")));
}

}  // namespace
}  // namespace kelvoran
