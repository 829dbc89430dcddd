/*
 * Checks the whole-file helpers built on FileSystem: reading a prefix, writing directly or
 * atomically, splitting paths and wording errors. Most tests work in a scratch folder on the real
 * disk, and one passes in a file system with a broken Write to reach a failure path. Failed reads
 * give their reason through errno, which the tests clear beforehand.
 */
#include "util/file_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace kelvoran {
namespace {

using testing::FolderNames;
using testing::ScratchFolder;

TEST(FileIo, ReadsOnlyRegularFilesAndNeverWaitsForAWriter) {
  ScratchFolder s;
  ASSERT_TRUE(WriteWholeFile(s / "plain", "JwwData.rest", SystemFileSystem()));
  ASSERT_TRUE(SystemFileSystem().MakeFolder(s / "folder", 0777));
  ByteString head;
  // The file has 12 bytes; the limit of 8 cuts it after the dot.
  EXPECT_TRUE(ReadFilePrefix(s / "plain", 8, head, SystemFileSystem()));
  EXPECT_EQ(head, "JwwData.");
  struct Case {
    const char* Name;
    int Error;
  } cases[] = {
      {"folder", EISDIR},
      {"missing", ENOENT},
#ifndef _WIN32
      {"pipe", EINVAL},
#endif
  };
#ifndef _WIN32
  // A blocking open of a pipe without a writer would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((s / "pipe").c_str(), 0600), 0);  // nobody ever writes to it
#endif
  for (const Case& c : cases) {
    // Cleared so that an error left by the previous case cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(ReadFilePrefix(s / c.Name, 8, head, SystemFileSystem())) << c.Name;
    EXPECT_EQ(errno, c.Error) << c.Name;
  }
}

// A write that makes no progress and reports no error must not be retried for ever.
class StuckWrites : public FileSystem {
 public:
  // Only Write is replaced. Creating and removing files stay inherited, so the cleanup can be
  // checked on disk.
  int64_t Write(SystemHandle, const void*, size_t) override { return 0; }
};

TEST(FileIo, AWriteThatMakesNoProgressFails) {
  ScratchFolder s;
  StuckWrites stuck;
  EXPECT_FALSE(WriteWholeFile(s / "out", "data", stuck));
  EXPECT_FALSE(FileExists(s / "out", SystemFileSystem())) << "the partial file is removed";
  EXPECT_FALSE(WriteFileAtomically(s / "atomic", "data", ".tmp-", stuck));
  // Listing the folder finds a leftover temporary file whatever name it was given, and any trace
  // of the first write as well.
  EXPECT_TRUE(FolderNames(s.Path()).empty()) << "no temporary file is left";
}

TEST(FileIo, AtomicWritesGetTheUsualPermissions) {
  ScratchFolder s;
  ASSERT_TRUE(WriteFileAtomically(s / "settings.ini", "[Form]\n", ".kelvoran-tmp-", SystemFileSystem()));
  FileInfo info;
  ASSERT_TRUE(SystemFileSystem().Info(s / "settings.ini", Links::Follow, info));
  // With a umask of 022 this is 0644. A file kept at the 0600 common for temporary files would
  // fail here.
  EXPECT_EQ(info.Permissions, 0666 & ~ProcessUmask());
}

TEST(FileIo, SplitsPathsIntoFolderAndName) {
  // The folder part keeps its separator, so folder and name joined give the path back in each
  // case; a path without a folder gives an empty one.
  struct Case {
    const char* Path;
    const char* Folder;
    const char* Name;
  } cases[] = {
      {"/a/b.jww", "/a/", "b.jww"},
      {"b.jww", "", "b.jww"},
      {"/a/", "/a/", ""},
      {"/", "/", ""},
#ifdef _WIN32
      {"C:\\図面\\平面図.jww", "C:\\図面\\", "平面図.jww"},
      {"C:/a\\b.jww", "C:/a\\", "b.jww"},
      {"C:b.jww", "C:", "b.jww"},  // b.jww in drive C's current folder
      {"\\\\server\\share\\b.jww", "\\\\server\\share\\", "b.jww"},
#else
      {"a\\b.jww", "", "a\\b.jww"},  // one name on POSIX systems
      {"C:b.jww", "", "C:b.jww"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.Path), c.Folder) << c.Path;
    EXPECT_EQ(NameOf(c.Path), c.Name) << c.Path;
  }
}

TEST(FileIo, ErrorTextsCarryTheSystemsWords) {
  // The same words on every system, so a report reads alike wherever it was made.
  EXPECT_EQ(ErrnoText(ENOSPC), "No space left on device");
  EXPECT_EQ(ErrnoText(EBUSY), "Device or resource busy");
  EXPECT_EQ(ErrnoText(ELOOP), "Too many levels of symbolic links");
  // FileErrorText takes the reason from errno, so nothing that could change errno may come between
  // this line and the call.
  errno = EACCES;
  EXPECT_EQ(FileErrorText("cannot read the file"), "cannot read the file: Permission denied");
  // With no error set, the message stands alone, without a colon or reason.
  errno = 0;
  EXPECT_EQ(FileErrorText("cannot read the file"), "cannot read the file");
}

}  // namespace
}  // namespace kelvoran
