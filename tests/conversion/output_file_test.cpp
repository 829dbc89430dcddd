#include "conversion/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

TEST(WriteOutputFile, TakesTheSourcePermissionsLessTheUmaskAndLeavesNoTemporaryFile) {
  ScratchFolder f;
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits to carry over";
#endif
  for (uint32_t mode : {0600u, 0640u, 0664u}) {
    // The mode is printed in decimal, so 0600 gives out384; the three names differ and no run
    // overwrites another.
    std::string path = f / ("out" + std::to_string(mode));
    std::string reason;
    ASSERT_TRUE(WriteOutputFile(path, "drawing", mode, SystemFileSystem(), &reason)) << reason;
    FileInfo st;
    ASSERT_TRUE(SystemFileSystem().Info(path, Links::Follow, st));
    // With a umask of 022, for example, 0664 becomes 0644, while 0600 and 0640 stay as they are.
    EXPECT_EQ(st.Permissions, mode & ~ProcessUmask());
    EXPECT_EQ(FileContent(path), "drawing");
  }
  // One entry per mode: a temporary file left behind would raise the count.
  EXPECT_EQ(FolderEntries(f.Path()).size(), 3u);
}

TEST(WriteOutputFile, AFailureSaysWhy) {
  ScratchFolder f;
  std::string reason;
  EXPECT_FALSE(WriteOutputFile(f / "missing/out.jww", "x", 0644, SystemFileSystem(), &reason));
  EXPECT_NE(reason.find("cannot create the output in"), std::string::npos) << reason;
  EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

// A temporary output is stale only when no process holds its lock, whatever its name
// says: a writer in another PID namespace or on another host looks dead by its PID.
TEST(RemoveStaleOutputTemps, RemovesOnlyTemporaryFilesThatNobodyHolds) {
  ScratchFolder f;
  std::string live = f / ".kelvoran-tmp-XXXXXX", dead = f / ".kelvoran-tmp-999999-dead";
  // CreateTemporary fills in the XXXXXX of its argument, so from here on live holds the real path
  // that NameOf needs below.
  const SystemHandle held = SystemFileSystem().CreateTemporary(live, 0666);
  ASSERT_NE(held, kNoHandle);
  ASSERT_TRUE(WriteWholeFile(dead, "left by a killed run", SystemFileSystem()));
  ASSERT_TRUE(WriteWholeFile(f / "plan.jww", "a drawing", SystemFileSystem()));
  RemoveStaleOutputTemps(f.Path(), SystemFileSystem());
  EXPECT_EQ(FolderEntries(f.Path()), (std::vector<std::string>{NameOf(live), "plan.jww"}));
  // Closing the handle gives up the hold, so the same file that survived the first sweep goes in
  // the second.
  SystemFileSystem().Close(held);
  RemoveStaleOutputTemps(f.Path(), SystemFileSystem());
  EXPECT_EQ(FolderEntries(f.Path()), (std::vector<std::string>{"plan.jww"}));
}

TEST(OutputTree, NeverWritesThroughALinkBelowTheRoot) {
  ScratchFolder f;
  std::string root = f.MakeFolder("out");
  f.MakeFolder("elsewhere");
  // Carries the temporary-file prefix, so a sweep that followed the link would delete it; the
  // listing of elsewhere further down would show that.
  ASSERT_TRUE(WriteWholeFile(f / "elsewhere/.kelvoran-tmp-1-x", "not ours to sweep", SystemFileSystem()));
  std::error_code no_link;
  std::filesystem::create_directory_symlink(f / "elsewhere", root + "sub", no_link);
  if (no_link) GTEST_SKIP() << "this system makes no links here (Wine; Windows without the privilege)";
  std::filesystem::create_directory_symlink(root, f / "root-link");
  ASSERT_TRUE(WriteWholeFile(root + "file", "x", SystemFileSystem()));

  OutputTree tree(root, SystemFileSystem());
  std::string reason;
  EXPECT_FALSE(tree.Prepare(root + "sub/a.jww", OutputTree::Missing::Create, reason));
  EXPECT_NE(reason.find("is a symbolic link"), std::string::npos) << reason;
  // Here the link is a parent of the missing folder: creating "deeper" through it would add an
  // entry to elsewhere.
  EXPECT_FALSE(tree.Prepare(root + "sub/deeper/a.jww", OutputTree::Missing::Create, reason));
  EXPECT_FALSE(tree.Prepare(root + "file/a.jww", OutputTree::Missing::Create, reason));
  EXPECT_NE(reason.find("is not a folder"), std::string::npos) << reason;
  EXPECT_EQ(FolderEntries(f / "elsewhere"), (std::vector<std::string>{".kelvoran-tmp-1-x"}));

  // The root itself is the user's choice and may be a link; folders below it are made.
  OutputTree linked(f / "root-link", SystemFileSystem());
  EXPECT_TRUE(linked.Prepare(f / "root-link/new/deeper/a.jww", OutputTree::Missing::Create, reason)) << reason;
  EXPECT_TRUE(std::filesystem::is_directory(root + "new/deeper"));
}

// Fails the rename that moves the previous output aside.
class RenameFails : public FileSystem {
 public:
  // Only the rename is replaced; every other call reaches the real disk. errno must be set because
  // the reported reason is built from it.
  bool Move(const std::string&, const std::string&) override {
    errno = EACCES;
    return false;
  }
};

TEST(BackupOutputFile, AFailedMoveKeepsThePreviousOutputAndSaysSo) {
  ScratchFolder f;
  std::string reason;
  EXPECT_TRUE(BackupOutputFile(f / "none.jww", SystemFileSystem(), &reason)) << "nothing to move";
  ASSERT_TRUE(WriteWholeFile(f / "a.jww", "previous", SystemFileSystem()));
  // An older backup is already there, so the successful move at the end must replace it and not
  // merely create it.
  ASSERT_TRUE(WriteWholeFile(f / "a.BAK", "older", SystemFileSystem()));
  RenameFails fails;
  EXPECT_FALSE(BackupOutputFile(f / "a.jww", fails, &reason));
  EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
  EXPECT_EQ(FileContent(f / "a.jww"), "previous");
  EXPECT_TRUE(BackupOutputFile(f / "a.jww", SystemFileSystem(), &reason));
  EXPECT_EQ(FileContent(f / "a.BAK"), "previous");
  EXPECT_FALSE(std::filesystem::exists(f / "a.jww"));
}

// Looks, before every rename and link of a commit, at how many output names hold no
// file; without links, every Link fails with EPERM as on FAT and exFAT.
class WatchingFileSystem : public FileSystem {
 public:
  WatchingFileSystem(std::vector<std::string> outputs, bool links) : outputs_(std::move(outputs)), links_(links) {}
  size_t MostEmpty() const { return most_empty_; }
  int Links() const { return links_made_; }

  bool Link(const std::string& a, const std::string& b) override {
    Look();
    if (!links_) {
      errno = EPERM;
      return false;
    }
    ++links_made_;
    return FileSystem::Link(a, b);
  }
  bool Move(const std::string& a, const std::string& b) override {
    Look();
    return FileSystem::Move(a, b);
  }
  bool PutInPlace(SystemHandle h, const std::string& t, const std::string& p) override {
    Look();
    const bool put = FileSystem::PutInPlace(h, t, p);
    Look();
    return put;
  }

 private:
  void Look() {
    size_t empty = 0;
    for (const std::string& o : outputs_) empty += !std::filesystem::exists(o);
    most_empty_ = std::max(most_empty_, empty);
  }
  std::vector<std::string> outputs_;
  bool links_;
  size_t most_empty_ = 0;
  int links_made_ = 0;
};

// A group of outputs over previous ones: with links no output name is ever without a
// file; without them, only the name whose own file is being renamed, one at a time.
// Either way each previous output ends as the backup and the new files are in place.
TEST(OutputGroup, APreviousOutputLeavesItsNameOnlyAsTheNewFileTakesIt) {
  struct Disk {
    bool Links;
    size_t MostEmpty;
  };
  for (const Disk disk : {Disk{true, 0}, Disk{false, 1}}) {
    SCOPED_TRACE(disk.Links ? "links" : "no links");
    ScratchFolder f;
    std::vector<std::string> outputs;
    for (const char* name : {"a.jww", "b.jwc", "c.jws", "d.jwk"}) {
      outputs.push_back(f / name);
      ASSERT_TRUE(WriteWholeFile(outputs.back(), std::string("previous ") + name, SystemFileSystem()));
      ASSERT_TRUE(WriteWholeFile(BackupPathOf(outputs.back()), std::string("older ") + name, SystemFileSystem()));
    }
    WatchingFileSystem fs(outputs, disk.Links);
    OutputGroup group(fs);
    for (const std::string& o : outputs) {
      OutputFileWriter writer(fs);
      std::string reason;
      bool there = false;
      FileInfo previous;
      ASSERT_TRUE(writer.Open(o, 0644, &reason)) << reason;
      ASSERT_TRUE(writer.Write("new " + NameOf(o), &reason)) << reason;
      ASSERT_TRUE(LookAtPreviousOutput(o, fs, there, previous, &reason) && there) << reason;
      writer.KeepAsBackup(previous);
      writer.CommitWith(group);
    }
    for (const OutputGroup::Result& r : group.Commit()) EXPECT_EQ(r.Failure, "") << r.Path;
    EXPECT_EQ(fs.MostEmpty(), disk.MostEmpty);
    EXPECT_EQ(fs.Links(), disk.Links ? 4 : 0);
    for (const std::string& o : outputs) {
      EXPECT_EQ(FileContent(o), "new " + NameOf(o));
      EXPECT_EQ(FileContent(BackupPathOf(o)), "previous " + NameOf(o));
    }
    EXPECT_EQ(FolderEntries(f.Path()).size(), 8u) << "no temporary name left";
  }
}

// What a crash between the steps of a commit leaves: a second name of the previous output
// under a temporary name, which the next run's sweep removes (that name only); or the
// backup already a second name of the previous output, which the next commit keeps as it
// is and leaves no name behind.
TEST(OutputGroup, WhatACrashLeftBetweenTheStepsIsSweptOrKept) {
  ScratchFolder f;
  if (!SystemFileSystem().Link(f / "none", f / "x") && errno != ENOENT) GTEST_SKIP() << "no links on this disk";
  const std::string output = f / "a.jww", backup = f / "a.BAK", aside = f / ".kelvoran-tmp-abc123-old";
  ASSERT_TRUE(WriteWholeFile(output, "previous", SystemFileSystem()));
  ASSERT_TRUE(SystemFileSystem().Link(output, aside));
  EXPECT_FALSE(SystemFileSystem().Link(output, aside));
  EXPECT_EQ(errno, EEXIST);
  RemoveStaleOutputTemps(f.Path(), SystemFileSystem());
  EXPECT_EQ(FolderEntries(f.Path()), std::vector<std::string>{"a.jww"});
  FileInfo st;
  ASSERT_TRUE(SystemFileSystem().Info(output, Links::DoNotFollow, st));
  EXPECT_EQ(st.LinkCount, 1u);
  EXPECT_EQ(FileContent(output), "previous");

  ASSERT_TRUE(SystemFileSystem().Link(output, backup));
  OutputFileWriter writer(SystemFileSystem());
  std::string reason;
  bool there = false;
  FileInfo previous;
  ASSERT_TRUE(writer.Open(output, 0644, &reason) && writer.Write("new", &reason)) << reason;
  ASSERT_TRUE(LookAtPreviousOutput(output, SystemFileSystem(), there, previous, &reason) && there) << reason;
  writer.KeepAsBackup(previous);
  ASSERT_TRUE(writer.Commit(&reason)) << reason;
  EXPECT_EQ(FileContent(output), "new");
  EXPECT_EQ(FileContent(backup), "previous");
  EXPECT_EQ(FolderEntries(f.Path()), (std::vector<std::string>{"a.BAK", "a.jww"}));
}

}  // namespace
}  // namespace kelvoran
