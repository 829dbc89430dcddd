/*
 * Checks whole JWW files, on disk and in memory: header, entities, block definitions and, at
 * version 700, bound images. SampleDocument() builds the input, Serialize() turns it into bytes,
 * and what is read back is compared with the document or written again and compared with the
 * bytes. Failure tests cover short files, oversized counts and strings that do not fit, along with
 * the reason given and the state left behind. Images are stored by their Used flag, so it has to
 * be set before serializing when an image is expected in the file.
 */
#include "formats/jww/jww_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/drawing_files/jww_files.h"
#include "formats/archive/archive.h"
#include "formats/jww/header.h"
#include "formats/jww/jww_test_support.h"

namespace kelvoran {
namespace {

using jww_testing::Exists;
using jww_testing::FillHeader;
using jww_testing::GetFile;
using jww_testing::PutFile;
using jww_testing::ScratchFolder;

ByteString Signature() { return ByteString(jww::JwwSignature()); }

TEntBase Base(uint16_t layer, uint16_t group) {
  TEntBase b;
  b.PenStyle = 1;
  b.PenColor = 1;
  b.Layer = layer;
  b.LayerGroup = group;
  return b;
}

// A drawing with a filled header, a line, a text that places an image, a block
// insertion and one block definition holding a line.
std::unique_ptr<TJwwDocument> SampleDocument(const ByteString& image_text) {
  auto doc = std::make_unique<TJwwDocument>();
  FillHeader(*doc);
  TEntSen line;
  line.Base = Base(2, 3);
  line.StartX = 1.5;
  line.EndY = -2;
  AppendEntity(doc->Drawing.Entities, line);
  TEntMoji text;
  text.Base = Base(4, 3);
  text.FontName = "font";
  text.Text = image_text;
  AppendEntity(doc->Drawing.Entities, text);
  TEntBlock insertion;
  insertion.Base = Base(0, 0);
  // The insertion names its definition by number, so this has to match def.BlockNumber below.
  insertion.BlockNumber = 1;
  AppendEntity(doc->Drawing.Entities, insertion);
  TEntBlockDef def;
  def.Base = Base(1, 1);
  def.BlockNumber = 1;
  def.Name = "block";
  AppendEntity(def.Entities, line);
  doc->Drawing.BlockDefs.push_back(def);
  return doc;
}

class JwwFileTest : public ::testing::Test {
 protected:
  // Gives the signature check a path that exists but is no regular file.
  JwwFileTest() { scratch_.MakeFolder("folder"); }

  ByteString Serialize(const TJwwDocument& doc, int32_t version) {
    ByteString out;
    EXPECT_TRUE(SerializeJwwFile(doc, version, out));
    return out;
  }

  ScratchFolder scratch_;
};

TEST_F(JwwFileTest, SignatureCheck) {
  struct Case {
    const char* name;
    ByteString content;
    bool expected;
  } cases[] = {
      {"exact", Signature(), true},
      {"longer", Signature() + "more", true},
      {"lower", "jwwdata.", false},
      {"zero", ByteString("JwwData\0", 8), false},
      {"short", Signature().substr(0, 7), false},
      {"empty", "", false},
  };
  // Each case runs on the bytes and on a file that holds them. The case with a NUL passes its
  // length, since the constructor would otherwise stop at the NUL.
  for (const Case& c : cases) {
    EXPECT_EQ(HasJwwSignature(c.content), c.expected) << c.name;
    PutFile(scratch_ / c.name, c.content);
    EXPECT_EQ(IsJwwFile(scratch_ / c.name), c.expected) << c.name;
  }
  EXPECT_FALSE(IsJwwFile(scratch_ / "missing"));
  EXPECT_FALSE(IsJwwFile(scratch_ / "folder"));
}

TEST_F(JwwFileTest, FilesEndingBeforeTheVersionFailEveryRead) {
  PutFile(scratch_ / "signature", Signature());
  PutFile(scratch_ / "empty", "");
  auto doc = std::make_unique<TJwwDocument>();
  for (const char* name : {"signature", "empty", "missing"}) {
    SCOPED_TRACE(name);
    // The memo is put back before each pair of reads, so an empty memo afterwards shows that
    // failed reads clear it.
    doc->Header.Memo = "left over";
    EXPECT_FALSE(ReadJwwMemo(scratch_ / name, *doc));
    EXPECT_FALSE(ReadJwwFile(scratch_ / name, *doc));
    EXPECT_EQ(doc->Header.Memo, "");
  }
  std::string reason;
  EXPECT_FALSE(ReadJwwFile(scratch_ / "missing", *doc, &reason));
  // The / binds tighter than +, so the path is joined before the text is put around it.
  EXPECT_EQ(reason, "cannot read " + scratch_ / "missing" + ": No such file or directory");
  EXPECT_FALSE(ReadJwwFile(scratch_ / "signature", *doc, &reason));
  // The 8-byte signature is there, but the 4-byte version after it is not.
  EXPECT_EQ(reason, "the file ends at byte 8, 4 bytes short of a field at byte 8");
}

TEST_F(JwwFileTest, Version219HasAMemoButCannotBeRead) {
  auto doc = std::make_unique<TJwwDocument>();
  doc->Header.Memo = "old memo";
  // A header alone is enough: the memo read needs no entity stream, and the full read stops at the
  // version.
  ByteWriter header;
  WriteJwwHeader(header, *doc, 219);
  PutFile(scratch_ / "old.jww", header.Buffer());

  auto back = std::make_unique<TJwwDocument>();
  EXPECT_TRUE(ReadJwwMemo(scratch_ / "old.jww", *back));
  EXPECT_EQ(back->Header.Memo, "old memo");
  EXPECT_EQ(back->Header.Version, 219);
  std::string reason;
  EXPECT_FALSE(ReadJwwFile(scratch_ / "old.jww", *back, &reason));
  EXPECT_EQ(reason, "file version 219 is older than the oldest readable version 220");
  EXPECT_EQ(back->Header.Magic, Signature());
  EXPECT_EQ(back->Header.Version, 219);
  EXPECT_EQ(back->Drawing.Version, 219);
}

TEST_F(JwwFileTest, MemoReadKeepsOnlyTheHeaderStartAndNeedsNoMore) {
  auto doc = SampleDocument("text");
  // Names of 1000 bytes for 256 layers push the end of the header start beyond 256000 bytes, so a
  // read limited to a small fixed size would fall short.
  for (TLayer& layer : doc->Drawing.Layers) layer.Name = ByteString(1000, 'n');
  ByteString bytes = Serialize(*doc, 700);
  // The header start ends where the extended colour table begins; everything after it
  // is the two extended tables, the text kinds and the current text settings.
  ByteWriter header;
  WriteJwwHeader(header, *doc, 700);
  // The tables have fixed parts of 2056 and 528 bytes, the text kinds take 280 and the text
  // settings 100. Each row then adds a length byte, its name and 16 or 84 bytes of values. What
  // remains of the header after subtracting this is its start.
  size_t tables = 2056 + 528 + 280 + 100;
  for (const jww::TColorExNo& row : doc->Header.ColorExTable) tables += 1 + row.Name.size() + 16;
  for (const jww::TLineTypeExNo& row : doc->Header.LineTypeExTable)
    tables += 1 + row.Name.size() + 84;
  size_t start = header.Size() - tables;

  PutFile(scratch_ / "start.jww", bytes.substr(0, start));
  auto back = std::make_unique<TJwwDocument>();
  ASSERT_TRUE(ReadJwwMemo(scratch_ / "start.jww", *back));
  EXPECT_EQ(back->Header.Memo, doc->Header.Memo);
  EXPECT_EQ(back->Header.Version, 700);
  EXPECT_EQ(back->Drawing.Version, 700);
  // These fields lie inside the start and are parsed on the way, yet they come back cleared, while
  // the memo and the version are kept.
  EXPECT_EQ(back->Header.PaperSize, 0);
  EXPECT_EQ(back->Drawing.Layers[0].Name, "");
  EXPECT_EQ(back->Header.MarkJumps[7].LayerGroup, -1);

  // One byte less fails, which confirms that the read goes right up to the computed end.
  PutFile(scratch_ / "cut.jww", bytes.substr(0, start - 1));
  EXPECT_FALSE(ReadJwwMemo(scratch_ / "cut.jww", *back));
}

TEST_F(JwwFileTest, RoundTripAtEachVersionBand) {
  for (int32_t v : {220, 230, 231, 300, 351, 419, 420, 600, 700}) {
    SCOPED_TRACE(v);
    auto doc = SampleDocument("^@BM%temp%pic.png,10,10");
    ByteString bytes = Serialize(*doc, v);
    PutFile(scratch_ / "in.jww", bytes + "trailing bytes are never read");
    auto back = std::make_unique<TJwwDocument>();
    ASSERT_TRUE(ReadJwwFile(scratch_ / "in.jww", *back));
    EXPECT_EQ(back->Header.Version, v);
    EXPECT_EQ(back->Drawing.Version, v);
    EXPECT_EQ(back->Drawing.Entities.Order, doc->Drawing.Entities.Order);
    EXPECT_EQ(back->Drawing.Entities.Texts, doc->Drawing.Entities.Texts);
    ASSERT_EQ(back->Drawing.BlockDefCount(), 1u);
    EXPECT_EQ(back->Drawing.BlockDefs[0].Entities.Lines, doc->Drawing.BlockDefs[0].Entities.Lines);
    EXPECT_EQ(back->Drawing.LayerGroups, doc->Drawing.LayerGroups);
    EXPECT_EQ(back->Drawing.Layers, doc->Drawing.Layers);
    EXPECT_EQ(back->Header.Memo, doc->Header.Memo);

    ASSERT_TRUE(WriteJwwFile(scratch_ / "out.jww", *back, v));
    // The output equals the bytes without the trailing text, so nothing behind the document was
    // picked up.
    EXPECT_EQ(GetFile(scratch_ / "out.jww"), bytes);
  }
}

TEST_F(JwwFileTest, BoundImagesTravelWithTheDocument) {
  auto doc = SampleDocument("^@BM%temp%pic.png,10,10");
  // The held sizes of 0 do not reach the file; the length of Data does. The text refers to pic.png
  // alone, so the second row is left out.
  doc->BindImages = {{"pic.png", 0, false, "picture bytes"}, {"unused.png", 0, false, "never stored"}};
  MarkReferencedImages(*doc);
  ByteString bytes = Serialize(*doc, 700);
  EXPECT_EQ(bytes.substr(bytes.size() - 13), "picture bytes");

  auto back = std::make_unique<TJwwDocument>();
  ASSERT_TRUE(ParseJwwFile(bytes, *back));
  EXPECT_EQ(back->BindImageCount, 1);
  ASSERT_EQ(back->BindImages.size(), 1u);
  EXPECT_EQ(back->BindImages[0].Data, "picture bytes");
  // Reading a section leaves Used false and writing stores used rows only, so the marks are set
  // before the second write.
  MarkReferencedImages(*back);
  EXPECT_EQ(Serialize(*back, 700), bytes);

  // Below version 700 the file has no image section, whatever the list holds.
  auto plain = SampleDocument("^@BM%temp%pic.png,10,10");
  EXPECT_EQ(Serialize(*doc, 600), Serialize(*plain, 600));
}

TEST_F(JwwFileTest, CutAnywhereFailsUnlessInsideTheLastImage) {
  auto doc = std::make_unique<TJwwDocument>();
  TEntMoji text;
  text.Text = "^@BM%temp%a.bmp,1";
  AppendEntity(doc->Drawing.Entities, text);
  // Used is set by hand, because no text refers to b.bmp and both images have to be stored.
  doc->BindImages = {{"a.bmp", 0, true, "first image"}, {"b.bmp", 0, true, "second"}};
  ByteString bytes = Serialize(*doc, 700);

  // Only a cut inside the last image's data still reads: the image is then shorter.
  size_t last_data = bytes.size() - 6;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto back = std::make_unique<TJwwDocument>();
    std::string reason;
    bool ok = ParseJwwFile(ByteView(bytes).substr(0, cut), *back, &reason);
    // The last 6 bytes are the data of "second". A cut right before them still reads and gives
    // empty data with Size 6. A cut in the first image's data fails, since the second entry is
    // then gone.
    ASSERT_EQ(ok, cut >= last_data) << cut;
    if (ok) {
      ASSERT_EQ(back->BindImages.size(), 2u);
      EXPECT_EQ(back->BindImages[1].Size, 6);
      EXPECT_EQ(back->BindImages[1].Data, bytes.substr(last_data, cut - last_data));
    } else {
      EXPECT_NE(reason.find("the file"), std::string::npos) << cut << ": " << reason;
    }
  }
}

TEST_F(JwwFileTest, HostileCountsAndNamesFail) {
  auto doc = std::make_unique<TJwwDocument>();
  ByteWriter header;
  WriteJwwHeader(header, *doc, 700);
  ByteString h = header.Buffer();
  // The class record starts with 0xFFFF, followed by the schema 0x0258 = 600, the name length
  // 0x0BB9 = 3001 and the name, with the low byte of each number first.
  ByteString long_name = ByteString("\xFF\xFF\x58\x02", 4) + ByteString("\xB9\x0B", 2) +
                         ByteString(3001, 'C');
  // After the header come an object count and a definition count of 2 bytes each, then an image
  // count of 4. A 2-byte count of 0xFFFF announces a 4-byte one, so the second case means 0
  // objects and 0x7FFFFFFF definitions. The explicit lengths keep the NUL bytes in the literals.
  struct Case {
    const char* what;
    ByteString tail;
  } cases[] = {
      {"object count", ByteString("\xFF\xFF\xFF\xFF\xFF\xFF", 6)},
      {"definition count", ByteString("\x00\x00\xFF\xFF\xFF\xFF\xFF\x7F", 8)},
      {"image count", ByteString("\x00\x00\x00\x00\xFF\xFF\xFF\x7F", 8)},
      {"class name", ByteString("\x01\x00", 2) + long_name},
  };
  for (const Case& c : cases) {
    auto back = std::make_unique<TJwwDocument>();
    EXPECT_FALSE(ParseJwwFile(h + c.tail, *back)) << c.what;
  }
  // Zero counts of 2 + 2 + 4 bytes. That this parses shows the header is accepted and the failures
  // above come from the tails.
  ByteString valid = h + ByteString("\x00\x00\x00\x00\x00\x00\x00\x00", 8);
  auto back = std::make_unique<TJwwDocument>();
  EXPECT_TRUE(ParseJwwFile(valid, *back));
}

TEST_F(JwwFileTest, FailedWritesCreateNothing) {
  auto doc = SampleDocument("text");
  std::string reason;
  EXPECT_FALSE(WriteJwwFile(scratch_ / "missing/out.jww", *doc, 700, &reason));
  EXPECT_EQ(reason, "cannot write " + scratch_ / "missing/out.jww" + ": No such file or directory");
  EXPECT_FALSE(Exists(scratch_ / "missing"));

  // A string too long for its length prefix, in the header and in the entity stream.
  PutFile(scratch_ / "existing.jww", "old content");
  auto long_memo = SampleDocument("text");
  long_memo->Header.Memo = ByteString(70000, 'm');
  auto long_text = SampleDocument(ByteString(70000, 't'));
  for (TJwwDocument* bad : {long_memo.get(), long_text.get()}) {
    EXPECT_FALSE(WriteJwwFile(scratch_ / "new.jww", *bad, 700, &reason));
    EXPECT_EQ(reason, "string longer than 65535 bytes");
    EXPECT_FALSE(Exists(scratch_ / "new.jww"));
    // The reason is optional. An existing file keeps its content, so the target must not be
    // truncated before the document has been serialized without error.
    EXPECT_FALSE(WriteJwwFile(scratch_ / "existing.jww", *bad, 700));
    EXPECT_EQ(GetFile(scratch_ / "existing.jww"), "old content");
  }
}

TEST_F(JwwFileTest, ClearReturnsTheHeaderToItsClearedValuesAndEmptiesTheImages) {
  auto doc = SampleDocument("text");
  doc->BindImages = {{"a.bmp", 1, true, "a"}};
  doc->BindImageCount = 1;
  ClearJwwDocument(*doc);
  EXPECT_TRUE(doc->Header == jww::THeader{});
  // Cleared does not mean zero for these fields: scale and zoom return to 1.0 and the layer group
  // to -1.
  EXPECT_EQ(doc->Header.PrintScale, 1.0);
  EXPECT_EQ(doc->Header.MarkJumps[0].Zoom, 1.0);
  EXPECT_EQ(doc->Header.MarkJumps[0].LayerGroup, -1);
  EXPECT_EQ(doc->Drawing.ObjectCount(), 0u);
  EXPECT_EQ(doc->Drawing.BlockDefCount(), 0u);
  EXPECT_EQ(doc->Drawing.Layers[0].Name, "");
  EXPECT_TRUE(doc->BindImages.empty());
  EXPECT_EQ(doc->BindImageCount, 0);
}

}  // namespace
}  // namespace kelvoran
