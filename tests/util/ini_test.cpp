#include "util/ini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "scratch_folder.h"
#include "util/file_io.h"
#include "util/file_system.h"

namespace kelvoran {
namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<testing::ScratchFolder>();
    folder_ = scratch_->Path();
    path_ = *scratch_ / "kelvoran.ini";
  }
  void TearDown() override { scratch_.reset(); }
  ByteString Content() {
    ByteString s;
    ReadWholeFile(path_, s, SystemFileSystem());
    return s;
  }
  std::unique_ptr<testing::ScratchFolder> scratch_;
  std::string folder_, path_;
};

TEST_F(IniTest, WritesSectionsAndKeysAndReadsThemBack) {
  EXPECT_EQ(IniReadString("Set", "FLD1", 512, path_, SystemFileSystem()), std::make_pair(false, ByteString()));
  ASSERT_TRUE(IniWriteString("Form", "F1_X", "190", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("Form", "F1_Y", "109", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("Set", "FLD1", "/home/user/drawings/", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("Form", "F1_X", "200", path_, SystemFileSystem()));  // replaced in place
  EXPECT_EQ(Content(), "[Form]\r\nF1_X=200\r\nF1_Y=109\r\n[Set]\r\nFLD1=/home/user/drawings/\r\n");
  EXPECT_EQ(IniReadString("form", "f1_x", 22, path_, SystemFileSystem()), std::make_pair(true, ByteString("200")));
  EXPECT_EQ(IniReadString("Set", "FLD1", 512, path_, SystemFileSystem()).second, "/home/user/drawings/");
  EXPECT_EQ(IniReadString("Set", "FLD1", 6, path_, SystemFileSystem()).second, "/home");  // buffer size - 1 bytes
  EXPECT_FALSE(IniReadString("Set", "FLD2", 512, path_, SystemFileSystem()).first);
}

TEST_F(IniTest, KeepsForeignLinesAndFindsKeysCaseInsensitively) {
  ASSERT_TRUE(WriteWholeFile(path_, "; settings\n[set]\nfnam = a b \n\n[Other]\nx=1\n", SystemFileSystem()));
  EXPECT_EQ(IniReadString("SET", "FNAM", 512, path_, SystemFileSystem()).second, "a b");
  ASSERT_TRUE(IniWriteString("Set", "FTYP", "3", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("SET", "Fnam", "", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("New", "k", "v", path_, SystemFileSystem()));
  EXPECT_EQ(Content(), "; settings\n[set]\nFnam=\nFTYP=3\n\n[Other]\nx=1\n[New]\nk=v\n");
  // A present key with an empty value reports false.
  EXPECT_EQ(IniReadString("Set", "FNAM", 512, path_, SystemFileSystem()), std::make_pair(false, ByteString()));
}

// A disk that fills up after the first write call: the new settings file never
// completes.
class DiskFullAfterOneWrite : public FileSystem {
 public:
  int64_t Write(SystemHandle file, const void* buffer, size_t size) override {
    if (writes_++ == 0) return FileSystem::Write(file, buffer, size < 4 ? size : 4);
    errno = ENOSPC;
    return -1;
  }

 private:
  int writes_ = 0;
};

TEST_F(IniTest, FailedWriteLeavesTheOldFileIntact) {
  ASSERT_TRUE(IniWriteString("Set", "FTYP", "1", path_, SystemFileSystem()));
  DiskFullAfterOneWrite full;
  EXPECT_FALSE(IniWriteString("Set", "FTYP", "2", path_, full));
  EXPECT_EQ(Content(), "[Set]\r\nFTYP=1\r\n");
  // Nothing of the attempt is left beside the settings file.
  EXPECT_EQ(testing::FolderNames(folder_), std::vector<std::string>{"kelvoran.ini"});
}

}  // namespace
}  // namespace kelvoran
