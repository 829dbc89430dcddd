#include "conversion/convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "conversion/document_conversion.h"
#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

std::string Sample(const char* rel) { return std::string(KELVORAN_SOURCE_DIR) + "/samples/" + rel; }

TEST(ConvertItem, ConvertsEachFormatAndSaysWhatItFound) {
  struct Case {
    const char* Sample;
    const char* Format;
  } cases[] = {{"jww/site-v700.jww", "JWW"}, {"jws/door.jws", "JWS"}, {"jwc/floor.jwc", "JWC"}, {"jwk/north.jwk", "JWK"}};
  ScratchFolder f;
  for (const Case& c : cases) {
    std::string output = f / std::filesystem::path(c.Sample).filename().string();
    ItemOutcome o = ConvertItem(Sample(c.Sample), output, {});
    EXPECT_EQ(o.Result, ItemResult::Converted) << c.Sample << ": " << o.Reason;
    ASSERT_NE(o.Format, nullptr);
    EXPECT_STREQ(o.Format->Name, c.Format);
    EXPECT_TRUE(o.Mapped);
    EXPECT_EQ(o.SourceBytes, std::filesystem::file_size(Sample(c.Sample)));
    EXPECT_EQ(o.OutputBytes, std::filesystem::file_size(output));
  }
}

// A file system that cannot map files (some network and FUSE file systems answer ENODEV).
class NoMapping : public FileSystem {
 public:
  int Maps = 0;
  const void* MapReadOnly(SystemHandle, size_t) override {
    ++Maps;
    errno = ENODEV;
    return nullptr;
  }
};

class CountsMaps : public FileSystem {
 public:
  int Maps = 0, Unmaps = 0;
  const void* MapReadOnly(SystemHandle file, size_t n) override {
    ++Maps;
    return FileSystem::MapReadOnly(file, n);
  }
  bool Unmap(const void* a, size_t n) override {
    ++Unmaps;
    return FileSystem::Unmap(a, n);
  }
};

// The source is mapped, each mapping is released, and where mapping fails the source is
// read instead: the outputs are the same bytes on every path, with and without the document.
TEST(ConvertItem, MapsTheSourceOrReadsItWhereItCannotBeMapped) {
  ScratchFolder f;
  for (const char* sample : {"jww/site-v700.jww", "jws/door.jws", "jwc/floor.jwc", "jwk/north.jwk"}) {
    for (bool with_document : {false, true}) {
      SCOPED_TRACE(std::string(sample) + (with_document ? " with the document" : ""));
      std::string name = std::filesystem::path(sample).filename().string();
      CountsMaps mapping;
      NoMapping reading;
      ConvertOptions options;
      if (with_document) options.NewConversion = NewDocumentConversion;
      options.MapSourcesFrom = 0;  // the samples are small
      options.Fs = &mapping;
      ItemOutcome mapped = ConvertItem(Sample(sample), f / ("mapped-" + name), options);
      options.Fs = &reading;
      ItemOutcome read = ConvertItem(Sample(sample), f / ("read-" + name), options);
      ASSERT_EQ(mapped.Result, ItemResult::Converted) << mapped.Reason;
      ASSERT_EQ(read.Result, ItemResult::Converted) << read.Reason;
      EXPECT_EQ(mapping.Maps, 1);
      EXPECT_EQ(mapping.Unmaps, 1);
      EXPECT_EQ(reading.Maps, 1);
      EXPECT_EQ(FileContent(f / ("mapped-" + name)), FileContent(f / ("read-" + name)));
      EXPECT_EQ(mapped.OutputBytes, read.OutputBytes);
    }
  }
}

TEST(ConvertItem, NeverHangsOnOrReadsWhatIsNotARegularFile) {
  ScratchFolder f;
#ifdef _WIN32
  const char* names[] = {"folder.jwc"};  // Windows has no FIFO in a folder
#else
  ASSERT_EQ(::mkfifo((f / "pipe.jww").c_str(), 0600), 0);  // nobody ever writes to it
  const char* names[] = {"pipe.jww", "folder.jwc"};
#endif
  f.MakeFolder("folder.jwc");
  for (const char* name : names) {
    ItemOutcome o = ConvertItem(f / name, f / "out.jww", {});
    EXPECT_EQ(o.Result, ItemResult::Failed) << name;
    EXPECT_EQ(o.Reason, "not a regular file") << name;
  }
}

// Files seen 200 GB larger than they are: a file larger than any memory, which no test disk
// need hold (an NTFS disk, unlike ext4, would allocate it).
class TwoHundredGigabytesMore : public FileSystem {
 public:
  bool InfoOf(SystemHandle file, FileInfo& info) override {
    if (!FileSystem::InfoOf(file, info)) return false;
    if (info.IsFile()) info.Size += 200ULL << 30;
    return true;
  }
};

TEST(ConvertItem, AFileLargerThanMemoryFailsOnItsOwn) {
  ScratchFolder f;
  std::string huge = f / "huge.jww";
  ASSERT_TRUE(WriteWholeFile(huge, "JwwData.", SystemFileSystem()));
  TwoHundredGigabytesMore fs;
  for (bool dry_run : {false, true}) {
    ConvertOptions options;
    options.Fs = &fs;
    options.DryRun = dry_run;
    ItemOutcome o = ConvertItem(huge, f / "out.jww", options);
    EXPECT_EQ(o.Result, ItemResult::Failed);
    EXPECT_EQ(o.Reason, "not enough memory for a file of 214748364808 bytes");
  }
  EXPECT_EQ(FolderEntries(f.Path()), (std::vector<std::string>{"huge.jww"}));
}

// Another run creates the output name right after this one moved the previous output
// aside. Success is decided by this run's own rename, not by what stands at the name.
class OtherRunWritesTheOutput : public FileSystem {
 public:
  bool Move(const std::string& from, const std::string& to) override {
    const bool moved = FileSystem::Move(from, to);
    if (moved && to.size() > 4 && to.compare(to.size() - 4, 4, ".BAK") == 0)
      WriteWholeFile(from, "the other run's output", SystemFileSystem());
    return moved;
  }
};

// A write that fails says why by the system's error number, for the front ends to tell a
// full disk from a folder that is not theirs; a folder at the output name has its own
// cause and leaves the folder as it was.
class FullDisk : public FileSystem {
 public:
  int64_t Write(SystemHandle, const void*, size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

TEST(ConvertItem, WriteFailuresCarryTheirCause) {
  ScratchFolder f;
  const std::string source = Sample("jwc/floor.jwc");
  FullDisk full;
  ConvertOptions options;
  options.Fs = &full;
  ItemOutcome o = ConvertItem(source, f / "floor.jwc", options);
  EXPECT_EQ(o.Result, ItemResult::Failed);
  EXPECT_EQ(o.Why, Cause::CannotWrite);
  EXPECT_EQ(o.Error, ENOSPC);

  f.MakeFolder("taken.jwc/inside");
  o = ConvertItem(source, f / "taken.jwc", {});
  EXPECT_EQ(o.Result, ItemResult::Failed);
  EXPECT_EQ(o.Why, Cause::OutputIsFolder) << o.Reason;
  EXPECT_EQ(FolderEntries(f / "taken.jwc"), (std::vector<std::string>{"inside"}));
  EXPECT_EQ(FolderEntries(f.Path()), (std::vector<std::string>{"taken.jwc"}));
}

TEST(ConvertItem, AnOutputCreatedMeanwhileIsNoFailure) {
  ScratchFolder f;
  ASSERT_TRUE(WriteWholeFile(f / "a.jwc", "previous output", SystemFileSystem()));
  OtherRunWritesTheOutput fs;
  ConvertOptions options;
  options.Fs = &fs;
  ItemOutcome o = ConvertItem(Sample("jwc/floor.jwc"), f / "a.jwc", options);
  EXPECT_EQ(o.Result, ItemResult::Converted) << o.Reason;
  EXPECT_EQ(FileContent(f / "a.BAK"), "previous output");
  EXPECT_EQ(FileContent(f / "a.jwc").size(), o.OutputBytes);
}

TEST(ConvertItem, ThePrivacyOfTheSourceCarriesOver) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits; an output inherits its folder's access rules";
#else
  ScratchFolder f;
  std::filesystem::copy_file(Sample("jwk/north.jwk"), f / "private.jwk");
  ASSERT_EQ(::chmod((f / "private.jwk").c_str(), 0600), 0);
  ASSERT_EQ(ConvertItem(f / "private.jwk", f / "out.jwk", {}).Result, ItemResult::Converted);
  FileInfo st;
  ASSERT_TRUE(SystemFileSystem().Info(f / "out.jwk", Links::Follow, st));
  EXPECT_EQ(st.Permissions, 0600u);
#endif
}

}  // namespace
}  // namespace kelvoran
