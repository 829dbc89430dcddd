#include "util/file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace kelvoran {
namespace {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-io-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern + "/";
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(FileIo, ReadsOnlyRegularFilesAndNeverWaitsForAWriter) {
  Scratch s;
  ASSERT_TRUE(WriteWholeFile(s / "plain", "JwwData.rest", SystemFileSystem()));
  ASSERT_EQ(::mkfifo((s / "pipe").c_str(), 0600), 0);  // nobody ever writes to it
  std::filesystem::create_directory(s / "folder");
  ByteString head;
  EXPECT_TRUE(ReadFilePrefix(s / "plain", 8, head, SystemFileSystem()));
  EXPECT_EQ(head, "JwwData.");
  struct Case {
    const char* Name;
    int Error;
  } cases[] = {{"pipe", EINVAL}, {"folder", EISDIR}, {"missing", ENOENT}};
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_FALSE(ReadFilePrefix(s / c.Name, 8, head, SystemFileSystem())) << c.Name;
    EXPECT_EQ(errno, c.Error) << c.Name;
  }
}

// A write that makes no progress and reports no error must not be retried for ever.
class StuckWrites : public FileSystem {
 public:
  int64_t Write(SystemHandle, const void*, size_t) override { return 0; }
};

TEST(FileIo, AWriteThatMakesNoProgressFails) {
  Scratch s;
  StuckWrites stuck;
  EXPECT_FALSE(WriteWholeFile(s / "out", "data", stuck));
  EXPECT_FALSE(std::filesystem::exists(s / "out")) << "the partial file is removed";
  EXPECT_FALSE(WriteFileAtomically(s / "atomic", "data", ".tmp-", stuck));
  EXPECT_TRUE(std::filesystem::is_empty(s.Path())) << "no temporary file is left";
}

TEST(FileIo, AtomicWritesGetTheUsualPermissions) {
  Scratch s;
  ASSERT_TRUE(WriteFileAtomically(s / "settings.ini", "[Form]\n", ".kelvoran-tmp-", SystemFileSystem()));
  struct stat st;
  ASSERT_EQ(::stat((s / "settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~ProcessUmask());
}

TEST(FileIo, SplitsPathsIntoFolderAndName) {
  struct Case {
    const char* Path;
    const char* Folder;
    const char* Name;
  } cases[] = {{"/a/b.jww", "/a/", "b.jww"}, {"b.jww", "", "b.jww"}, {"/a/", "/a/", ""}, {"/", "/", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.Path), c.Folder) << c.Path;
    EXPECT_EQ(NameOf(c.Path), c.Name) << c.Path;
  }
}

TEST(FileIo, ErrorTextsCarryTheSystemsWords) {
  EXPECT_EQ(ErrnoText(ENOSPC), "No space left on device");
  errno = EACCES;
  EXPECT_EQ(FileErrorText("cannot read the file"), "cannot read the file: Permission denied");
  errno = 0;
  EXPECT_EQ(FileErrorText("cannot read the file"), "cannot read the file");
}

}  // namespace
}  // namespace kelvoran
