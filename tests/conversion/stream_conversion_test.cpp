// The conversion without a document against the conversion through it, on disk and with
// bound images: the same outcome in every field and the same output bytes, for every
// sample and generated drawing of every version. The readers' own sweeps (the samples cut
// and altered byte by byte, the hostile fixtures, the memory bounds) compare the two
// again on every input they make, through FormatReaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "conversion/convert.h"
#include "conversion/convert_in_memory.h"
#include "conversion/document_conversion.h"
#include "conversion/image_folder.h"
#include "hostile_input_support.h"
#include "scratch_folder.h"
#include "formats/archive/records.h"
#include "formats/archive/sample_entities.h"
#include "formats/image_reference.h"
#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "packing/stream_drawing.h"
#include "tools/drawing_generator.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using testing::ScratchFolder;

std::vector<std::string> SampleDrawings() {
  std::vector<std::string> files;
  for (const char* folder : {"samples/jww", "samples/jws", "samples/jwc", "samples/jwk", "tests/fixtures/jwc",
                             "tests/fixtures/jwk"})
    for (const std::string& f : testing::SourceFiles(folder)) files.push_back(f);
  return files;
}

void ExpectSameOutcome(const ItemOutcome& doc, const ItemOutcome& streamed, const std::string& what) {
  EXPECT_EQ(doc.Result, streamed.Result) << what;
  EXPECT_EQ(doc.Why, streamed.Why) << what;
  EXPECT_EQ(doc.Reason, streamed.Reason) << what;
  EXPECT_EQ(doc.Format, streamed.Format) << what;
  EXPECT_EQ(doc.Version, streamed.Version) << what;
  EXPECT_EQ(doc.Mapped, streamed.Mapped) << what;
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(doc.Packer.LayerUsage[i].Count, streamed.Packer.LayerUsage[i].Count) << what;
    EXPECT_EQ(doc.Packer.LayerUsage[i].NewIndex, streamed.Packer.LayerUsage[i].NewIndex) << what;
  }
  EXPECT_EQ(doc.Names.Groups, streamed.Names.Groups) << what;
  EXPECT_EQ(doc.Names.Layers, streamed.Names.Layers) << what;
  EXPECT_EQ(doc.SourceBytes, streamed.SourceBytes) << what;
  EXPECT_EQ(doc.OutputBytes, streamed.OutputBytes) << what;
}

// Converts source both ways into two folders (and as a dry run both ways) and compares;
// gives the outcome of the conversion without the document that wrote its output.
ItemOutcome ExpectSameConversion(const std::string& source) {
  ScratchFolder f;
  ItemOutcome written;
  const std::string name = std::filesystem::path(source).filename().string();
  for (bool dry : {false, true}) {
    ItemOutcome outcomes[2];
    ByteString outputs[2];
    for (int with_document = 0; with_document < 2; ++with_document) {
      const std::string folder = f.Path() + (with_document ? "doc" : "stream") + (dry ? "-dry/" : "/");
      std::filesystem::create_directories(folder);
      ConvertOptions options;
      options.DryRun = dry;
      if (with_document) options.NewConversion = NewDocumentConversion;
      outcomes[with_document] = ConvertItem(source, folder + name, SystemFileSystem(), options);
      ReadWholeFile(folder + name, outputs[with_document], SystemFileSystem());
    }
    const std::string what = source + (dry ? " (dry run)" : "");
    ExpectSameOutcome(outcomes[1], outcomes[0], what);
    EXPECT_EQ(outputs[1] == outputs[0], true) << what;
    if (!dry) written = outcomes[0];
  }
  return written;
}

TEST(StreamConversion, SamplesConvertAsThroughTheDocument) {
  std::vector<std::string> files = SampleDrawings();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) ExpectSameConversion(file);
}

// Every version gate of the archive (pen width at 351, normalisation below 420, dimension
// sub-records from 420, images from 700) and the symbol's version adjustment.
TEST(StreamConversion, GeneratedDrawingsOfEveryVersionConvertAsThroughTheDocument) {
  ScratchFolder f;
  for (int32_t version : {220, 300, 350, 351, 419, 420, 600, 700, 800}) {
    auto doc = std::make_unique<TJwwDocument>();
    gen::BuildJwwDocument(300, 11 + version, version, *doc);
    ByteString bytes;
    ASSERT_TRUE(SerializeJwwFile(*doc, version, bytes));
    const std::string path = f.Path() + "v" + std::to_string(version) + ".jww";
    ASSERT_TRUE(WriteWholeFile(path, bytes, SystemFileSystem()));
    ExpectSameConversion(path);
  }
  struct Generated {
    DrawingFormat Format;
    const char* Extension;
  };
  for (Generated g : {Generated{DrawingFormat::Jws, ".jws"}, Generated{DrawingFormat::Jwc, ".jwc"},
                      Generated{DrawingFormat::Jwk, ".jwk"}}) {
    for (uint64_t seed : {1, 2, 3}) {
      ByteString bytes;
      ASSERT_TRUE(gen::SerializeGenerated(g.Format, 300, seed, 0, bytes));
      const std::string path = f.Path() + "s" + std::to_string(seed) + g.Extension;
      ASSERT_TRUE(WriteWholeFile(path, bytes, SystemFileSystem()));
      ExpectSameConversion(path);
    }
  }
}

// DOS texts naming the temporary folder lose that part, so the text area is laid out
// anew from the records; a JWK area beyond one word's reach takes the high words too.
TEST(StreamConversion, DosTextAreasAreLaidOutAsThroughTheDocument) {
  ScratchFolder f;
  auto texts = [](size_t n) {
    TMoji2 rec;
    rec.LayerByte = 0x35;
    rec.Text = ByteString(kTempImageMarker) + ByteString(180, 'x');
    return std::vector<TMoji2>(n, rec);
  };
  for (size_t n : {size_t{3}, size_t{300}}) {
    TJwcDocument doc;
    gen::BuildJwcDocument(40, 7, doc);
    doc.MojiList = texts(n);
    ByteString bytes;
    ASSERT_TRUE(SerializeJwcFile(doc, bytes));
    const std::string path = f.Path() + "t" + std::to_string(n) + ".jwc";
    ASSERT_TRUE(WriteWholeFile(path, bytes, SystemFileSystem()));
    ExpectSameConversion(path);
  }
  for (size_t n : {size_t{3}, size_t{400}}) {
    TJwkDocument doc;
    gen::BuildJwkDocument(40, 7, doc);
    doc.MojiList = texts(n);
    ByteString bytes;
    ASSERT_TRUE(SerializeJwkFile(doc, bytes));
    const std::string path = f.Path() + "t" + std::to_string(n) + ".jwk";
    ASSERT_TRUE(WriteWholeFile(path, bytes, SystemFileSystem()));
    ExpectSameConversion(path);
  }
}

// A DOS drawing with 20 arcs, the fixed-point values of some set in its bytes (field 0 to
// 2 of an arc), for the cases below.
struct FixedValue {
  size_t Arc, Field;
  int32_t Value;
};
template <typename Doc, typename Build, typename Serialize>
ByteString DrawingWithArcs(Build&& build, Serialize&& serialize, const std::vector<FixedValue>& values) {
  constexpr uint32_t kMark = 0x5A17A000;  // the first word of arc i is kMark + i
  Doc doc;
  build(40, 7, doc);
  doc.EnkoList.resize(20);
  for (size_t i = 0; i < doc.EnkoList.size(); ++i) {
    doc.EnkoList[i].Raw1 = kMark + static_cast<uint32_t>(i);
    doc.EnkoList[i].Ratio = 1.0f;
    doc.EnkoList[i].LayerByte = doc.SenList[i % doc.SenList.size()].LayerByte;
  }
  ByteString bytes;
  EXPECT_TRUE(serialize(doc, bytes, nullptr));
  const char mark[] = {'\x00', '\xA0', '\x17', '\x5A'};
  const size_t first = bytes.find(ByteView(mark, sizeof mark));
  EXPECT_NE(first, ByteString::npos);
  for (const FixedValue& v : values) {
    const auto word = static_cast<uint32_t>(v.Value);
    for (size_t b = 0; b < 4; ++b)
      bytes[first + v.Arc * kEnko2Size + 14 + 4 * v.Field + b] = static_cast<char>(word >> (8 * b));
  }
  return bytes;
}

// Arcs whose fixed-point values single precision cannot hold come out of the document's
// write rounded, or fail it when a value rounds out of its field; among arcs that come back
// unchanged, at the ends of the list, side by side and alone, they must still be written
// as the document writes them, and the failure must be the same.
TEST(StreamConversion, DosArcsTheWriteChangesConvertAsThroughTheDocument) {
  ScratchFolder f;
  struct Case {
    const char* name;
    std::vector<FixedValue> values;
    const char* failure;  // nullptr: converted
  } cases[] = {
      {"rounded",
       {{0, 0, (1 << 24) + 1}, {5, 1, 0x7FFFFF40}, {6, 2, -(1 << 24) - 1}, {6, 0, 3}, {10, 1, INT32_MIN},
        {19, 2, (1 << 25) + 3}},
       nullptr},
      {"held", {{3, 0, 1 << 24}, {4, 1, -(1 << 30)}, {4, 2, INT32_MIN}}, nullptr},
      {"refused",
       {{2, 0, (1 << 24) + 1}, {7, 1, INT32_MAX}},
       "fixed-point value 2 (32768) of arc record 8 is outside -32768 to just under 32768"},
  };
  for (const Case& c : cases) {
    const std::pair<const char*, ByteString> drawings[] = {
        {".jwc", DrawingWithArcs<TJwcDocument>(gen::BuildJwcDocument, SerializeJwcFile, c.values)},
        {".jwk", DrawingWithArcs<TJwkDocument>(gen::BuildJwkDocument, SerializeJwkFile, c.values)}};
    for (const auto& [extension, bytes] : drawings) {
      const std::string path = f.Path() + c.name + extension;
      ASSERT_TRUE(WriteWholeFile(path, bytes, SystemFileSystem()));
      ItemOutcome o = ExpectSameConversion(path);
      if (c.failure) {
        EXPECT_EQ(o.Result, ItemResult::Failed) << path;
        EXPECT_NE(o.Reason.find(c.failure), std::string::npos) << path << ": " << o.Reason;
      } else {
        EXPECT_EQ(o.Result, ItemResult::Converted) << path << ": " << o.Reason;
      }
    }
  }
}

// A drawing or symbol whose archive holds, among objects as this program writes them,
// objects that its writer changes: attribute blocks it normalises (an old version's
// extended pens among them), names with control characters, a short string in the long
// length form, a temporary image reference in a symbol, classes the reader skips, and a
// definition with a negative stamp. The file is the empty generated one with this archive
// in place of its own.
ByteString WithForeignObjects(DrawingFormat format, int32_t version) {
  ByteString empty;
  size_t archive_start = 0;
  if (format == DrawingFormat::Jww) {
    auto doc = std::make_unique<TJwwDocument>();
    gen::BuildJwwDocument(0, 5, version, *doc);
    doc->Drawing.Entities = {};
    doc->Drawing.BlockDefs.clear();
    EXPECT_TRUE(SerializeJwwFile(*doc, version, empty));
    TJwwStream held;
    LayerPacker packer;
    EXPECT_TRUE(PlanJwwStream(empty, held, packer));
    archive_start = held.ArchiveStart;
  } else {
    auto doc = std::make_unique<TJwsDocument>();
    gen::BuildJwsDocument(0, 5, *doc);
    doc->Header.Version = doc->Drawing.Version = version;
    doc->Drawing.Entities = {};
    doc->Drawing.BlockDefs.clear();
    EXPECT_TRUE(SerializeJwsFile(*doc, version, empty));
    // The writer moves an old symbol on to a later version; this one says what it holds.
    for (size_t i = 0; i < 4; ++i)
      empty[kJwsSignatureBytes + kJwsFillerBytes + i] = static_cast<char>(version >> (8 * i));
    TJwsStream held;
    LayerPacker packer;
    EXPECT_TRUE(PlanJwsStream(empty, held, packer));
    archive_start = held.ArchiveStart;
  }
  using namespace testing_samples;
  auto on = [](auto r, uint16_t layer, uint16_t group) {
    r.Base.Layer = layer;
    r.Base.LayerGroup = group;
    return r;
  };
  auto objects = [&](RawObjectWriter& w, uint16_t group) {
    w.Object(on(SampleLine(version, 1), 3, group));
    TEntSen styled = on(SampleLine(version, 2), 4, group);
    styled.Base.PenStyle = 33;  // extended: folded below 420, kept from there on
    w.Object(styled);
    w.UnknownClass();
    TEntMoji named = on(SampleText(version, "a^mb\x01c"), 5, group);
    named.FontName = "Goth\x02ic";
    w.Object(named);
    w.Object(on(SampleText(version, ByteString(kTempImageMarker) + "pic.bmp,10,10"), 6, group));
    TEntSolid coloured = on(SampleSolid(version, false), 7, group);
    coloured.Base.PenColor = 120;  // extended: folded below 420
    w.Object(coloured);
    w.Object(on(SampleDimension(version), 8, group));
    TEntSunpo odd = on(SampleDimension(version), 9, group);
    odd.SubPoint2.Base.PenStyle = 7;
    odd.Line.Base.Layer = 17;
    w.Object(odd);
    w.Object(on(SamplePoint(version, true), 10, group));
    w.LongStrings = true;
    w.Object(on(SampleText(version, "long form"), 11, group));
    w.LongStrings = false;
    w.Object(on(SampleSolid(version, true), 12, group));
  };
  ByteWriter out;
  ClassTagState state;
  if (format == DrawingFormat::Jws) state.ClassNameBuffer = kJwsClassNameBuffer;
  RawObjectWriter raw(out, version, state);
  out.Bytes(ByteView(empty).substr(0, archive_start));
  constexpr uint16_t kObjects = 10;  // as objects() writes them
  out.U16(kObjects);
  objects(raw, 9);
  out.U16(2);
  for (int32_t stamp : {-5, 1}) {
    TEntBlockDef def;
    def.Base = SampleBase(version, 1, 2, 13);
    def.Base.LayerGroup = 11;
    def.BlockNumber = static_cast<uint32_t>(stamp + 10);
    def.Stamp = stamp;
    def.Name = "part\x03";
    raw.BlockDef(def, kObjects);
    objects(raw, 12);
  }
  out.Bytes(ByteView(empty).substr(archive_start + 4));  // after the two empty lists
  return out.Buffer();
}

TEST(StreamConversion, ObjectsTheWriterChangesConvertAsThroughTheDocument) {
  ScratchFolder f;
  struct Case {
    DrawingFormat Format;
    int32_t Version;
    const char* Name;
  } cases[] = {{DrawingFormat::Jww, 600, "v600.jww"}, {DrawingFormat::Jww, 351, "v351.jww"},
               {DrawingFormat::Jww, 300, "v300.jww"}, {DrawingFormat::Jww, 700, "v700.jww"},
               {DrawingFormat::Jws, 600, "v600.jws"}, {DrawingFormat::Jws, 351, "v351.jws"},
               {DrawingFormat::Jws, 300, "v300.jws"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ByteString bytes = WithForeignObjects(c.Format, c.Version);
    ASSERT_TRUE(WriteWholeFile(f / c.Name, bytes, SystemFileSystem()));
    PrivateImageFolder whole_images(SystemFileSystem());
    InMemoryConversion whole = ConvertInMemory(FormatOf(c.Format), bytes, whole_images);
    ASSERT_TRUE(whole.Written) << whole.Reason;
    ExpectSameConversion(f / c.Name);
    // Cut anywhere, both fail alike or convert alike.
    PrivateImageFolder images(SystemFileSystem());
    for (size_t n = 0; n < bytes.size(); n += 3) {
      const ByteView cut = ByteView(bytes).substr(0, n);
      InMemoryConversion doc = ConvertInMemory(FormatOf(c.Format), cut, images, NewDocumentConversion);
      InMemoryConversion streamed = ConvertInMemory(FormatOf(c.Format), cut, images);
      ASSERT_EQ(doc.Read, streamed.Read) << n;
      ASSERT_EQ(doc.Written, streamed.Written) << n;
      ASSERT_EQ(doc.Reason, streamed.Reason) << n;
      ASSERT_TRUE(doc.Output == streamed.Output) << n;
    }
  }
}

// In memory, with the images unpacked to and reloaded from a folder, and the output
// handed over in small pieces: the bytes still agree.
TEST(StreamConversion, InMemoryWithImagesAgrees) {
  for (const std::string& file : testing::SourceFiles("samples/jww")) {
    ByteString bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes, SystemFileSystem()));
    PrivateImageFolder images(SystemFileSystem());
    InMemoryConversion doc = ConvertInMemory(FormatOf(DrawingFormat::Jww), bytes, images, NewDocumentConversion);
    InMemoryConversion streamed = ConvertInMemory(FormatOf(DrawingFormat::Jww), bytes, images);
    EXPECT_EQ(doc.Read, streamed.Read) << file;
    EXPECT_EQ(doc.Written, streamed.Written) << file;
    EXPECT_EQ(doc.Reason, streamed.Reason) << file;
    EXPECT_TRUE(doc.Output == streamed.Output) << file;
  }
}

}  // namespace
}  // namespace kelvoran
