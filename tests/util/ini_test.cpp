/*
 * Checks how settings are read from and written to an INI file, both one key at a time through
 * path-based calls and through an in-memory object loaded and saved as a whole. Tests that compare
 * file content do so byte for byte, so section order, spacing and line endings are part of what is
 * fixed. Each test works in its own scratch folder. The file system is passed into every call,
 * which lets the last test swap in one that fails partway.
 */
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
    // Only the path is formed here; no settings file is written, so each test decides whether one
    // exists before its first call.
    scratch_ = std::make_unique<testing::ScratchFolder>();
    folder_ = scratch_->Path();
    path_ = *scratch_ / "kelvoran.ini";
  }
  void TearDown() override { scratch_.reset(); }
  // A failed read is not reported here; it shows only as a mismatch in the caller's comparison.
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
  // The blanks around the equals sign and after "a b" must not reach the value, and the LF endings
  // must survive later writes.
  ASSERT_TRUE(WriteWholeFile(path_, "; settings\n[set]\nfnam = a b \n\n[Other]\nx=1\n", SystemFileSystem()));
  EXPECT_EQ(IniReadString("SET", "FNAM", 512, path_, SystemFileSystem()).second, "a b");
  ASSERT_TRUE(IniWriteString("Set", "FTYP", "3", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("SET", "Fnam", "", path_, SystemFileSystem()));
  ASSERT_TRUE(IniWriteString("New", "k", "v", path_, SystemFileSystem()));
  // FTYP joins the last key of its section, ahead of the blank line. Rewriting fnam replaces its
  // whole line, taking the caller's spelling and dropping the blanks, while the header stays
  // [set].
  EXPECT_EQ(Content(), "; settings\n[set]\nFnam=\nFTYP=3\n\n[Other]\nx=1\n[New]\nk=v\n");
  // A present key with an empty value reports false.
  EXPECT_EQ(IniReadString("Set", "FNAM", 512, path_, SystemFileSystem()), std::make_pair(false, ByteString()));
}

// A folder of a Japanese user on a share runs past the 511 bytes a fixed read size gave.
TEST_F(IniTest, ValuesAreReadWhole) {
  // In UTF-8 each pass adds 25 bytes (eight characters of three bytes, plus the slash), so the
  // 11-byte prefix reaches 611 after 24 passes.
  std::string folder = "/mnt/share/";
  while (folder.size() < 600) folder += "設計図面フォルダ/";
  ASSERT_TRUE(IniWriteString("Set", "FLD2", folder, path_, SystemFileSystem()));
  IniFile ini;
  ASSERT_TRUE(LoadIniFile(path_, ini, SystemFileSystem()));
  EXPECT_EQ(ini.Read("set", "fld2"), std::make_pair(true, ByteString(folder)));
  EXPECT_EQ(ini.Read("Set", "FLD1"), std::make_pair(false, ByteString()));
}

// Setting keys in memory and writing once gives the bytes that one IniWriteString per key
// gives: the file stays as other programs and earlier versions read and write it.
TEST_F(IniTest, KeysSetInMemoryWriteTheBytesOfSingleKeyWrites) {
  const struct {
    const char* Name;
    ByteString Start;
  } starts[] = {
      {"no file", ""},
      {"LF lines, foreign section and comment", "; kept\n[Set]\nFLD1=old\n\n[Other]\nx=1\n"},
      {"CRLF lines, last without ending", "[Form]\r\nF1_X=1\r\n[Tools]\r\ny=2"},
  };
  // "form" comes back in another case after later sections were added, so F1_Y must go into the
  // existing section, not at the end.
  const char* keys[][3] = {{"Form", "F1_X", "190"}, {"Set", "FLD1", "/a/"}, {"Comp", "F1S0", "80"},
                           {"form", "F1_Y", "109"}, {"New", "k", ""}};
  for (const auto& start : starts) {
    const std::string one = folder_ + "one.ini", all = folder_ + "all.ini";
    // With an empty start neither file is created, so loading a missing file must succeed and give
    // an object that can be written to.
    if (!start.Start.empty()) {
      ASSERT_TRUE(WriteWholeFile(one, start.Start, SystemFileSystem()));
      ASSERT_TRUE(WriteWholeFile(all, start.Start, SystemFileSystem()));
    }
    IniFile ini;
    ASSERT_TRUE(LoadIniFile(all, ini, SystemFileSystem()));
    for (const auto& k : keys) {
      ASSERT_TRUE(IniWriteString(k[0], k[1], k[2], one, SystemFileSystem()));
      ini.Write(k[0], k[1], k[2]);
    }
    ASSERT_TRUE(SaveIniFile(all, ini, SystemFileSystem()));
    ByteString expected, written;
    ASSERT_TRUE(ReadWholeFile(one, expected, SystemFileSystem()));
    ASSERT_TRUE(ReadWholeFile(all, written, SystemFileSystem()));
    EXPECT_EQ(written, expected) << start.Name;
    // The next start reuses both names, so nothing may carry over.
    RemoveFile(one, SystemFileSystem());
    RemoveFile(all, SystemFileSystem());
  }
}

// A disk that fills up after the first write call: the new settings file never
// completes.
class DiskFullAfterOneWrite : public FileSystem {
 public:
  int64_t Write(SystemHandle file, const void* buffer, size_t size) override {
    // The first call is a short write of at most 4 bytes, so a caller must notice the count and
    // call again, which then fails with -1 and errno set.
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
  // The new text is longer than 4 bytes, so the save cannot finish in the one call that succeeds.
  EXPECT_FALSE(IniWriteString("Set", "FTYP", "2", path_, full));
  EXPECT_EQ(Content(), "[Set]\r\nFTYP=1\r\n");
  // Nothing of the attempt is left beside the settings file.
  EXPECT_EQ(testing::FolderNames(folder_), std::vector<std::string>{"kelvoran.ini"});
}

}  // namespace
}  // namespace kelvoran
