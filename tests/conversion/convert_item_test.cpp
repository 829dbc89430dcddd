#include "conversion/convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/document_conversion.h"
#include "scratch_folder.h"
#include "tools/drawing_generator.h"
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
    ItemOutcome o = ConvertItem(Sample(c.Sample), output, SystemFileSystem());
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
      ItemOutcome mapped = ConvertItem(Sample(sample), f / ("mapped-" + name), mapping, options);
      ItemOutcome read = ConvertItem(Sample(sample), f / ("read-" + name), reading, options);
      ASSERT_EQ(mapped.Result, ItemResult::Converted) << mapped.Reason;
      ASSERT_EQ(read.Result, ItemResult::Converted) << read.Reason;
      EXPECT_EQ(mapping.Maps, 1);
#ifdef _WIN32
      EXPECT_EQ(mapping.Unmaps, 0) << "Windows maps nothing";
#else
      EXPECT_EQ(mapping.Unmaps, 1);
#endif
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
    ItemOutcome o = ConvertItem(f / name, f / "out.jww", SystemFileSystem());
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
    options.DryRun = dry_run;
    ItemOutcome o = ConvertItem(huge, f / "out.jww", fs, options);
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
  ItemOutcome o = ConvertItem(source, f / "floor.jwc", full, options);
  EXPECT_EQ(o.Result, ItemResult::Failed);
  EXPECT_EQ(o.Why, Cause::CannotWrite);
  EXPECT_EQ(o.Error, ENOSPC);

  f.MakeFolder("taken.jwc/inside");
  o = ConvertItem(source, f / "taken.jwc", SystemFileSystem());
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
  ItemOutcome o = ConvertItem(Sample("jwc/floor.jwc"), f / "a.jwc", fs, options);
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
  ASSERT_EQ(ConvertItem(f / "private.jwk", f / "out.jwk", SystemFileSystem()).Result, ItemResult::Converted);
  FileInfo st;
  ASSERT_TRUE(SystemFileSystem().Info(f / "out.jwk", Links::Follow, st));
  EXPECT_EQ(st.Permissions, 0600u);
#endif
}

// A batch's worker keeps its buffers from file to file. Whatever came before (a drawing
// larger than the room a worker keeps, a small one, one of another format) a conversion
// writes what it writes with buffers of its own, and a file cut short is not made whole
// by the bytes of the file before it still in the room.
TEST(ConvertItem, BuffersKeptFromFileToFileCarryNothingOver) {
  ScratchFolder f;
  const std::string in = f.MakeFolder("in"), alone = f.MakeFolder("alone"), kept = f.MakeFolder("kept");
  struct Case {
    DrawingFormat Format;
    size_t Bytes;
    const char* Name;
  } cases[] = {
      {DrawingFormat::Jww, 1536 * 1024, "large.jww"},  // more than an output chunk and the kept room
      {DrawingFormat::Jwc, 40 * 1024, "small.jwc"},
      {DrawingFormat::Jww, 20 * 1024, "small.jww"},
      {DrawingFormat::Jws, 300 * 1024, "medium.jws"},
      {DrawingFormat::Jwk, 10 * 1024, "small.jwk"},
      {DrawingFormat::Jwc, 900 * 1024, "grown.jwc"},  // more room than the small ones left
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    ByteString bytes;
    ASSERT_TRUE(gen::MakeDrawingOfSize(c.Format, c.Bytes, 11, 600, bytes)) << c.Name;
    ASSERT_TRUE(WriteWholeFile(in + c.Name, bytes, SystemFileSystem()));
    names.push_back(c.Name);
    if (c.Bytes >= 300 * 1024 && c.Bytes < 1024 * 1024) {
      // The same drawing cut short, right after it: the room still holds the rest.
      const std::string cut = std::string("cut-") + c.Name;
      ASSERT_TRUE(WriteWholeFile(in + cut, bytes.substr(0, bytes.size() / 3), SystemFileSystem()));
      names.push_back(cut);
    }
  }
  ConversionBuffers buffers;
  ConvertOptions with_buffers;
  with_buffers.Buffers = &buffers;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ItemOutcome own = ConvertItem(in + name, alone + name, SystemFileSystem());
    const ItemOutcome reused = ConvertItem(in + name, kept + name, SystemFileSystem(), with_buffers);
    EXPECT_EQ(reused.Result, own.Result) << reused.Reason;
    EXPECT_EQ(reused.Why, own.Why);
    EXPECT_EQ(reused.Reason, own.Reason);
    EXPECT_EQ(reused.OutputBytes, own.OutputBytes);
    if (own.Result == ItemResult::Converted) {
      EXPECT_EQ(FileContent(kept + name), FileContent(alone + name));
    }
  }
  for (const char* cut : {"cut-medium.jws", "cut-grown.jwc"})
    EXPECT_EQ(ConvertItem(in + cut, kept + cut, SystemFileSystem(), with_buffers).Why, Cause::NotReadable) << cut;
  EXPECT_LE(buffers.Source.size(), size_t{2} << 20) << "the room of the largest file is let go";
}

// The plan's facts spare a conversion its looks at the output and backup names while
// nothing stood at the output name; an output that has come there since is looked at
// before it is moved aside, as the plan would have looked at it.
TEST(ConvertItem, AnOutputThatCameAfterThePlanIsLookedAtBeforeItIsMovedAside) {
#ifdef _WIN32
  GTEST_SKIP() << "made with hard links";
#else
  ScratchFolder f;
  const std::string in = f.MakeFolder("in");
  std::filesystem::copy_file(Sample("jwc/floor.jwc"), in + "a.jwc");
  const ByteString source = FileContent(in + "a.jwc");
  FileInfo st;
  ASSERT_TRUE(SystemFileSystem().Info(in + "a.jwc", Links::Follow, st));
  const PlannedFacts planned{st.Id, st.Size, false};
  struct Case {
    const char* Name;
    const char* Previous;  // what came to out/a.jwc since the plan; null: nothing
    bool BackupIsSource;   // and out/a.BAK is the source itself
    ItemResult Result;
    Cause Why;
  } cases[] = {
      {"nothing came", nullptr, false, ItemResult::Converted, Cause::None},
      {"a previous output", "previous output", false, ItemResult::Converted, Cause::None},
      {"the source itself", "source", false, ItemResult::Refused, Cause::OutputIsSource},
      {"an output whose backup is the source", "previous output", true, ItemResult::Refused, Cause::OutputIsSource},
      {"a folder", "folder", false, ItemResult::Failed, Cause::OutputIsFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = f.MakeFolder(std::string("out-") + std::to_string(&c - cases));
    auto came = [&](const char* what) { return c.Previous && std::strcmp(c.Previous, what) == 0; };
    if (came("source")) {
      std::filesystem::create_hard_link(in + "a.jwc", out + "a.jwc");
    } else if (came("folder")) {
      std::filesystem::create_directory(out + "a.jwc");
    } else if (c.Previous) {
      ASSERT_TRUE(WriteWholeFile(out + "a.jwc", c.Previous, SystemFileSystem()));
    }
    if (c.BackupIsSource) std::filesystem::create_hard_link(in + "a.jwc", out + "a.BAK");
    const ItemOutcome o = ConvertItem(in + "a.jwc", out + "a.jwc", SystemFileSystem(), {}, &planned);
    EXPECT_EQ(o.Result, c.Result) << o.Reason;
    EXPECT_EQ(o.Why, c.Why);
    EXPECT_EQ(FileContent(in + "a.jwc"), source);
    if (c.Result == ItemResult::Converted) {
      EXPECT_EQ(FileContent(out + "a.jwc").size(), o.OutputBytes);
      if (c.Previous) {
        EXPECT_EQ(FileContent(out + "a.BAK"), c.Previous);
      }
    } else if (c.Why == Cause::OutputIsSource) {
      EXPECT_EQ(FileContent(out + "a.jwc"), c.BackupIsSource ? ByteString(c.Previous) : source);
      EXPECT_EQ(FolderEntries(out).size(), c.BackupIsSource ? 2u : 1u) << "no temporary file left";
    }
  }
#endif
}

}  // namespace
}  // namespace kelvoran
