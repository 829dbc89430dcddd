// A source that another program rewrites in place or cuts short while it is converted,
// mapped or read: the conversion fails with Cause::SourceChanged, leaves no temporary
// file, puts no new output in place, and the process lives on.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conversion/convert.h"
#include "conversion/document_conversion.h"
#include "conversion/output_file.h"
#include "scratch_folder.h"
#include "tools/drawing_generator.h"
#include "util/byte_writer.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::FileContent;
using testing::FolderEntries;
using testing::ScratchFolder;

struct Generated {
  DrawingFormat Format;
  const char* Name;
};
constexpr Generated kDrawings[] = {
    {DrawingFormat::Jww, "plan.jww"}, {DrawingFormat::Jws, "part.jws"},
    {DrawingFormat::Jwc, "plan.jwc"}, {DrawingFormat::Jwk, "part.jwk"}};

// A drawing of a few pages whose layers are scattered, so that packing changes them.
ByteString Drawing(DrawingFormat format) {
  ByteString bytes;
  EXPECT_TRUE(gen::MakeDrawingOfSize(format, 64 * 1024, 7, 600, bytes));
  return bytes;
}

// The same drawing with its layers packed: the same length (the tables only move), other
// layer references. What a program saving the drawing in place could leave.
ByteString Packed(DrawingFormat format, const ByteString& bytes) {
  std::unique_ptr<StreamConversion> doc = NewDocumentConversion(format);
  ByteString out;
  ByteWriter w(4096, [&](ByteView piece) { out.append(piece); });
  LayerPacker packer, remapped;
  EXPECT_TRUE(doc->Plan(bytes, packer, nullptr));
  EXPECT_TRUE(doc->Write(bytes, packer, w, remapped, nullptr));
  w.Finish();
  return out;
}

// The second walk counts what it remaps; over the bytes the first walk planned the counts
// agree, over other bytes of the same length and layout they do not.
TEST(SourceChange, TheWriteWalkCountsTheReferencesItRemaps) {
  for (const Generated& g : kDrawings) {
    SCOPED_TRACE(g.Name);
    const ByteString before = Drawing(g.Format), after = Packed(g.Format, before);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_NE(before, after);
    for (const ByteString* second : {&before, &after}) {
      std::unique_ptr<StreamConversion> stream = FormatOf(g.Format).NewStream();
      LayerPacker planned, remapped;
      ASSERT_TRUE(stream->Plan(before, planned, nullptr));
      ByteWriter out(4096, [](ByteView) {});
      ASSERT_TRUE(stream->Write(*second, planned, out, remapped, nullptr));
      EXPECT_EQ(remapped.SameCounts(planned), second == &before);
    }
  }
}

// Maps a private, writable copy of the source rather than the file itself, and writes the
// later bytes into it when the output is created, between the two walks: a rewrite in
// place that the file's size and times do not show.
class RewrittenBetweenWalks : public FileSystem {
 public:
  RewrittenBetweenWalks(ByteString now, ByteString later) : copy_(std::move(now)), later_(std::move(later)) {}
  const void* MapReadOnly(SystemHandle, size_t n) override {
    if (n != copy_.size()) ADD_FAILURE() << "the mapping is not of the whole source";
    mapped_ = true;
    return copy_.data();
  }
  bool Unmap(const void* address, size_t) override { return address == copy_.data(); }
  SystemHandle CreateTemporary(std::string& name_template, uint32_t permissions) override {
    if (mapped_) copy_ = later_;  // the same size: the buffer stays where it is
    return FileSystem::CreateTemporary(name_template, permissions);
  }

 private:
  ByteString copy_, later_;
  bool mapped_ = false;
};

// What every failure here must leave: the source as it was, no temporary file, and the
// previous output under its name (it moves aside only once the new output is whole).
void ExpectNothingPutInPlace(const ItemOutcome& o, const std::string& out, const std::string& name) {
  EXPECT_EQ(o.Result, ItemResult::Failed) << o.Reason;
  EXPECT_EQ(o.Why, Cause::SourceChanged) << o.Reason;
  EXPECT_EQ(o.Reason, "the file changed while it was converted");
  for (const std::string& e : FolderEntries(out)) EXPECT_EQ(e.find(kOutputTempPrefix), std::string::npos) << e;
  const ByteString now = FileContent(out + name), saved = FileContent(BackupPathOf(out + name));
  EXPECT_EQ(now, "previous output");
  EXPECT_TRUE(saved.empty()) << saved.size();
}

TEST(SourceChange, ARewriteBetweenTheWalksFailsTheFile) {
  for (const Generated& g : kDrawings) {
    SCOPED_TRACE(g.Name);
    ScratchFolder f;
    const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
    const ByteString before = Drawing(g.Format);
    ASSERT_TRUE(WriteWholeFile(in + g.Name, before, SystemFileSystem()));
    ASSERT_TRUE(WriteWholeFile(out + g.Name, "previous output", SystemFileSystem()));
    RewrittenBetweenWalks fs(before, Packed(g.Format, before));
    ConvertOptions options;
    options.MapSourcesFrom = 1;
    ItemOutcome o = ConvertItem(in + g.Name, out + g.Name, fs, options);
    ExpectNothingPutInPlace(o, out, g.Name);
    EXPECT_EQ(FileContent(in + g.Name), before);
  }
}

// Reports the source's modification time a second later from the nth look at it on:
// a rewrite in place seen by its times alone.
class TouchedAtLook : public FileSystem {
 public:
  TouchedAtLook(std::string source, int from) : source_(std::move(source)), from_(from) {}
  SystemHandle OpenForReading(const std::string& path, Links links) override {
    const SystemHandle file = FileSystem::OpenForReading(path, links);
    if (source_ == path) source_file_ = file;
    return file;
  }
  bool InfoOf(SystemHandle file, FileInfo& info) override {
    const bool known = FileSystem::InfoOf(file, info);
    if (known && file == source_file_ && ++looks_ >= from_) info.ModifiedNs += 1000000000;
    return known;
  }

 private:
  std::string source_;
  int from_;
  SystemHandle source_file_ = kNoHandle;
  int looks_ = 0;
};

TEST(SourceChange, ANewModificationTimeFailsTheFile) {
  struct Case {
    bool WithDocument;
    int From;            // the look at which the time moves: 1 when opened, 2 after the first walk
  } cases[] = {{false, 2}, {false, 3}, {true, 2}};
  for (const Generated& g : kDrawings) {
    for (const Case& c : cases) {
#ifdef _WIN32
      if (c.From > 2) continue;  // nothing is mapped there: a source is looked at once, after the last walk
#endif
      SCOPED_TRACE(std::string(g.Name) + " from look " + std::to_string(c.From) +
                   (c.WithDocument ? " with the document" : ""));
      ScratchFolder f;
      const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
      ASSERT_TRUE(WriteWholeFile(in + g.Name, Drawing(g.Format), SystemFileSystem()));
      ASSERT_TRUE(WriteWholeFile(out + g.Name, "previous output", SystemFileSystem()));
      TouchedAtLook fs(in + g.Name, c.From);
      ConvertOptions options;
      options.MapSourcesFrom = 1;
      if (c.WithDocument) options.NewConversion = NewDocumentConversion;
      ExpectNothingPutInPlace(ConvertItem(in + g.Name, out + g.Name, fs, options), out, g.Name);
    }
  }
  // A source that is read rather than mapped is looked at once more, after the last walk
  // (look 2), which sees a save during the read or the walks; a change after that is not
  // the conversion's business.
  for (const auto& [from, result] : {std::pair{2, ItemResult::Failed}, std::pair{3, ItemResult::Converted}}) {
    SCOPED_TRACE("read, from look " + std::to_string(from));
    ScratchFolder f;
    ASSERT_TRUE(WriteWholeFile(f / "plan.jwc", Drawing(DrawingFormat::Jwc), SystemFileSystem()));
    TouchedAtLook fs(f / "plan.jwc", from);
    ConvertOptions options;
    const ItemOutcome o = ConvertItem(f / "plan.jwc", f / "out.jwc", fs, options);
    EXPECT_EQ(o.Result, result) << o.Reason;
    if (result == ItemResult::Failed) {
      EXPECT_EQ(o.Why, Cause::SourceChanged);
      EXPECT_EQ(FolderEntries(f.Path()), std::vector<std::string>{"plan.jwc"});
    }
  }
  // A file without the signature may be a drawing that its program is saving, caught
  // emptied: it is no drawing only if it stayed as it was opened.
  for (const auto& [from, result] : {std::pair{2, ItemResult::Failed}, std::pair{3, ItemResult::Skipped}}) {
    SCOPED_TRACE("no signature, from look " + std::to_string(from));
    ScratchFolder f;
    ASSERT_TRUE(WriteWholeFile(f / "plan.jww", "", SystemFileSystem()));
    TouchedAtLook fs(f / "plan.jww", from);
    ConvertOptions options;
    const ItemOutcome o = ConvertItem(f / "plan.jww", f / "out.jww", fs, options);
    EXPECT_EQ(o.Result, result) << o.Reason;
    EXPECT_EQ(o.Why, from == 2 ? Cause::SourceChanged : Cause::WrongSignature);
  }
  // Likewise a drawing caught half written, its head there and its body not yet: it is
  // unreadable only if it stayed as it was opened.
  for (const auto& [from, why] : {std::pair{2, Cause::SourceChanged}, std::pair{3, Cause::NotReadable}}) {
    SCOPED_TRACE("half written, from look " + std::to_string(from));
    ScratchFolder f;
    const ByteString whole = Drawing(DrawingFormat::Jww);
    ASSERT_TRUE(WriteWholeFile(f / "plan.jww", ByteView(whole.data(), whole.size() - 3), SystemFileSystem()));
    TouchedAtLook fs(f / "plan.jww", from);
    ConvertOptions options;
    const ItemOutcome o = ConvertItem(f / "plan.jww", f / "out.jww", fs, options);
    EXPECT_EQ(o.Result, ItemResult::Failed) << o.Reason;
    EXPECT_EQ(o.Why, why) << o.Reason;
    EXPECT_EQ(FolderEntries(f.Path()), std::vector<std::string>{"plan.jww"});
  }
}

// Cuts the source to its first page when it is mapped (during the first walk) or when the
// output is created (between the walks). The reads past the new end would raise SIGBUS.
class CutShort : public FileSystem {
 public:
  CutShort(std::string source, bool at_output) : source_(std::move(source)), at_output_(at_output) {}
  const void* MapReadOnly(SystemHandle file, size_t n) override {
    const void* map = FileSystem::MapReadOnly(file, n);
    if (!at_output_) Cut();
    return map;
  }
  SystemHandle CreateTemporary(std::string& name_template, uint32_t permissions) override {
    if (at_output_) Cut();
    return FileSystem::CreateTemporary(name_template, permissions);
  }

 private:
  void Cut() { std::filesystem::resize_file(source_, 4096); }
  std::string source_;
  bool at_output_;
};

// On Windows nothing is mapped: the cut at the mapping falls in the read of the source's
// rest, and one between the walks is seen after the second.
TEST(SourceChange, ASourceCutShortFailsTheFileAndNotTheProcess) {
  struct Case {
    bool WithDocument;
    bool AtOutput;
  } cases[] = {{false, false}, {false, true}, {true, false}};
  for (const Generated& g : kDrawings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g.Name) + (c.AtOutput ? " cut between the walks" : " cut in the first walk") +
                   (c.WithDocument ? " with the document" : ""));
      ScratchFolder f;
      const std::string in = f.MakeFolder("in"), out = f.MakeFolder("out");
      ASSERT_TRUE(WriteWholeFile(in + g.Name, Drawing(g.Format), SystemFileSystem()));
      ASSERT_TRUE(WriteWholeFile(out + g.Name, "previous output", SystemFileSystem()));
      CutShort fs(in + g.Name, c.AtOutput);
      ConvertOptions options;
      options.MapSourcesFrom = 1;
      if (c.WithDocument) options.NewConversion = NewDocumentConversion;
      ExpectNothingPutInPlace(ConvertItem(in + g.Name, out + g.Name, fs, options), out, g.Name);
      EXPECT_EQ(std::filesystem::file_size(in + g.Name), 4096u);
    }
  }
}

}  // namespace
}  // namespace kelvoran
