/*
 * Checks that the JWW header is written and read with the layout its version calls for. The size
 * and offset helpers restate that layout on their own, and Write() and Read() pass a document
 * through the header code. Tests compare bytes at fixed offsets, patch written bytes before
 * reading them, or compare a round trip with AfterRoundTrip(), which predicts what a version
 * loses. A changed version gate has to be matched in the size helpers and in that prediction.
 */
#include "formats/jww/header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "formats/jww/jww_document.h"
#include "formats/jww/jww_test_support.h"

namespace kelvoran {
namespace {

using jww_testing::FillHeader;

// Size of a header whose memo and names are all empty, summed from the layout's blocks.
size_t OptionBlockSize(int32_t v) { return v >= 230 ? 144 : v >= 225 ? 136 : v >= 223 ? 104 : 44; }
// From version 420 there are 257 colour rows of 17 bytes and 33 line type rows of 85, where 1 byte
// is the length of an empty name. The sum is 2056 + 4369 + 528 + 2805 = 9758.
size_t ExtTablesSize(int32_t v) { return v >= 420 ? 2056 + 257 * 17 + 528 + 33 * 85 : 0; }
size_t HeaderSize(int32_t v) {
  size_t n = 8 + 4 + 1 + 8 + 2368 + 56 + 28 + 72 + 256 + 16 + 28;
  n += v >= 300 ? 16 : 0;
  // Version 230 already has the 144-byte option block but still the 96-byte form here; the
  // 280-byte form starts at 231. Version 220 adds up to 4037 bytes in all, version 700 to 14095.
  n += 52 + (v > 230 ? 280 : 96);
  n += 168 + 160 + 128 + 164 + OptionBlockSize(v) + ExtTablesSize(v) + 280 + 100;
  return n;
}

// Fixed offsets while the memo is empty.
constexpr size_t kReserved14Offset = 2389;
constexpr size_t kReserved1Offset = 2465;
constexpr size_t kMaxLineWidthOffset = 2469;
// The 72-byte block after the line width ends here: 2469 + 4 + 72 = 2545.
constexpr size_t kFirstLayerNameOffset = 2545;
size_t Option11Offset(int32_t v) {
  // The 380 bytes are the two blocks of 280 and 100 after the extended tables. Ten 4-byte words
  // precede the eleventh, which just fits the shortest option block of 44 bytes. For version 700
  // the offset is 14095 - 380 - 9758 - 144 + 40 = 3853.
  return HeaderSize(v) - 380 - ExtTablesSize(v) - OptionBlockSize(v) + 40;
}

int32_t I32At(const ByteString& b, size_t offset) {
  uint32_t v = 0;
  // The last byte is the most significant. Where char is signed, a byte such as 0xFF would extend
  // to -1 without the cast and overwrite the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[offset + i]);
  return static_cast<int32_t>(v);
}

void PutI32At(ByteString& b, size_t offset, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

ByteString Write(const TJwwDocument& doc, int32_t v) {
  ByteWriter out;
  WriteJwwHeader(out, doc, v);
  return out.Buffer();
}

std::unique_ptr<TJwwDocument> Read(const ByteString& bytes, bool* accepted = nullptr) {
  auto doc = std::make_unique<TJwwDocument>();
  ByteReader in(bytes);
  bool ok = ReadJwwHeader(in, *doc);
  if (accepted) *accepted = ok;
  // A refused version leaves bytes unread, so the end is checked for accepted headers only.
  EXPECT_TRUE(!ok || in.AtEnd()) << "the header must end exactly at the entity stream";
  return doc;
}

// What a filled header looks like after a write and a read at version v: values the
// version does not carry are back at their cleared values.
jww::THeader AfterRoundTrip(jww::THeader h, int32_t v) {
  jww::THeader cleared;
  h.Magic = ByteString(jww::JwwSignature());
  h.Version = v;
  if (v < 300) h.SkyLevel = h.SkyRadius = 0;
  if (v <= 230) {
    // Up to version 230 just the first four jumps are stored, and without a layer group, so even
    // these come back with -1.
    for (int i = 0; i < 8; ++i) {
      if (i >= 4) h.MarkJumps[i] = cleared.MarkJumps[i];
      h.MarkJumps[i].LayerGroup = -1;
    }
    h.ExtraValues = cleared.ExtraValues;
  }
  if (v < 600) h.Option11Tens = 0;
  if (v < 223) {
    h.DrawingTime = h.EyeInit = 0;
    h.EyeAngles = cleared.EyeAngles;
    h.EyeValues = cleared.EyeValues;
  }
  if (v < 225) h.LastLength = h.LastBoxX = h.LastBoxY = h.LastRadius = 0;
  if (v < 230) h.SolidAnyColor = h.SolidColor = 0;
  if (v < 420) {
    h.ColorExTable = cleared.ColorExTable;
    h.LineTypeExTable = cleared.LineTypeExTable;
  }
  return h;
}

TEST(JwwHeaderTest, VersionBelow220IsRejectedAfterTwelveBytes) {
  auto doc = std::make_unique<TJwwDocument>();
  ByteString bytes = Write(*doc, 219);
  ByteReader in(bytes);
  EXPECT_FALSE(ReadJwwHeader(in, *doc));
  // That is 8 bytes of signature and 4 of version. Both stay in the document after the refusal, so
  // the version can still be reported.
  EXPECT_EQ(in.Position(), 12u);
  EXPECT_EQ(doc->Header.Magic, jww::JwwSignature());
  EXPECT_EQ(doc->Header.Version, 219);
  EXPECT_EQ(doc->Drawing.Version, 219);
}

TEST(JwwHeaderTest, LayoutSizeFollowsTheVersionGates) {
  auto doc = std::make_unique<TJwwDocument>();
  // Each size gate is tried on both sides, such as 222 and 223, and 9999 shows that a high version
  // is still accepted.
  for (int32_t v :
       {220, 222, 223, 224, 225, 229, 230, 231, 299, 300, 351, 419, 420, 421, 600, 700, 9999}) {
    SCOPED_TRACE(v);
    ByteString bytes = Write(*doc, v);
    EXPECT_EQ(bytes.size(), HeaderSize(v));
    EXPECT_EQ(I32At(bytes, 8), v);
    bool accepted = false;
    auto back = Read(bytes, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(back->Header.Version, v);
    EXPECT_EQ(back->Drawing.Version, v);
  }
}

TEST(JwwHeaderTest, FixedOffsetsHoldTheirValues) {
  auto doc = std::make_unique<TJwwDocument>();
  doc->Header.PaperSize = 3;
  doc->Header.WriteLayerGroup = 7;
  doc->Drawing.LayerGroups[1].Scale = 2.5;
  doc->Drawing.Layers[0x42].State = 9;
  doc->Header.MaxLineWidth = 55;
  doc->Header.PrintScale = 0.25;
  doc->Drawing.Layers[0].Name = "A";
  doc->Header.TextOffsetY[2] = -4.0;
  ByteString bytes = Write(*doc, 700);
  EXPECT_EQ(I32At(bytes, 13), 3);
  EXPECT_EQ(I32At(bytes, 17), 7);
  double scale;
  // The group records start at 21 and take 148 bytes apiece: 20 of their own, then 16 layers of 8.
  // This is group 1, with Scale 8 bytes in.
  std::memcpy(&scale, bytes.data() + 21 + 148 + 8, 8);
  EXPECT_EQ(scale, 2.5);
  // Layer 0x42 is layer 2 of group 4: 21 + 592 + 20 + 16 = 649.
  EXPECT_EQ(I32At(bytes, 21 + 4 * 148 + 20 + 2 * 8), 9);
  EXPECT_EQ(I32At(bytes, kMaxLineWidthOffset), 55);
  double print_scale;
  std::memcpy(&print_scale, bytes.data() + kMaxLineWidthOffset + 4 + 16, 8);
  EXPECT_EQ(print_scale, 0.25);
  // A length of 1, the letter, then the zero length of the next, empty name. The literal is split
  // because \x01A would be read as one escape.
  EXPECT_EQ(bytes.substr(kFirstLayerNameOffset, 3), ByteString("\x01" "A\x00", 3));
  double last;
  std::memcpy(&last, bytes.data() + bytes.size() - 8, 8);
  EXPECT_EQ(last, -4.0);
}

TEST(JwwHeaderTest, RoundTripAtEachVersionBand) {
  auto filled = std::make_unique<TJwwDocument>();
  FillHeader(*filled);
  for (int32_t v : {220, 223, 225, 230, 231, 300, 351, 420, 421, 600, 700}) {
    SCOPED_TRACE(v);
    ByteString bytes = Write(*filled, v);
    bool accepted = false;
    auto back = Read(bytes, &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(back->Header == AfterRoundTrip(filled->Header, v));
    EXPECT_EQ(back->Drawing.LayerGroups, filled->Drawing.LayerGroups);
    EXPECT_EQ(back->Drawing.Layers, filled->Drawing.Layers);
    EXPECT_EQ(Write(*back, v), bytes);
  }
}

TEST(JwwHeaderTest, ShortMarkJumpsKeepTheirClearedLayerGroup) {
  auto filled = std::make_unique<TJwwDocument>();
  FillHeader(*filled);
  auto back = Read(Write(*filled, 230));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(back->Header.MarkJumps[i].LayerGroup, -1);
    // Jumps 4 to 7 are not stored at version 230 and show the cleared zoom of 1.0.
    EXPECT_EQ(back->Header.MarkJumps[i].Zoom, i < 4 ? filled->Header.MarkJumps[i].Zoom : 1.0);
  }
}

// The word holds units and tens, split by C++ division, so a negative word gives negative parts.
// From version 600 both are written, with tens of 0 written as 1: 7 becomes 17, and -5 becomes 10
// - 5 = 5. Below 600 just the units are written: 23 becomes 3 and -37 becomes -7.
TEST(JwwHeaderTest, EleventhOptionWordEncoding) {
  struct Case {
    int32_t version, word_read, word_written;
  } cases[] = {
      {600, 7, 17}, {500, 23, 3}, {700, 23, 23}, {700, 10, 10}, {600, -5, 5}, {420, -37, -7},
  };
  auto doc = std::make_unique<TJwwDocument>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.word_read);
    ByteString bytes = Write(*doc, c.version);
    PutI32At(bytes, Option11Offset(c.version), c.word_read);
    auto back = Read(bytes);
    EXPECT_EQ(back->Header.Option11Units, c.word_read % 10);
    EXPECT_EQ(back->Header.Option11Tens, c.word_read / 10);
    EXPECT_EQ(I32At(Write(*back, c.version), Option11Offset(c.version)), c.word_written);
  }
}

TEST(JwwHeaderTest, EleventhOptionWordThatCannotBeStoredFailsTheWrite) {
  auto doc = std::make_unique<TJwwDocument>();
  // At version 600 the tens are written, and 300000000 * 10 exceeds the int32_t maximum of
  // 2147483647. At 599 they are left out, so the same document can be written.
  doc->Header.Option11Tens = 300000000;
  EXPECT_THROW(Write(*doc, 600), OutputError);
  EXPECT_NO_THROW(Write(*doc, 599));
}

// Up to version 420 a value below -101 is written as -101; from 421 it is written as held. The
// limit touches the output only, and the document keeps its value.
TEST(JwwHeaderTest, MaxLineWidthIsLimitedUpToVersion420) {
  struct Case {
    int32_t version, held, written;
  } cases[] = {
      {420, -150, -101}, {421, -150, -150}, {220, -102, -101},
      {420, -101, -101}, {420, -100, -100}, {700, -101, -101},
  };
  auto doc = std::make_unique<TJwwDocument>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    doc->Header.MaxLineWidth = c.held;
    EXPECT_EQ(I32At(Write(*doc, c.version), kMaxLineWidthOffset), c.written);
    EXPECT_EQ(doc->Header.MaxLineWidth, c.held);
  }
}

TEST(JwwHeaderTest, ReservedWordsAreReadButWrittenAsZeros) {
  auto doc = std::make_unique<TJwwDocument>();
  ByteString bytes = Write(*doc, 300);
  // The writer puts zeros here, so other values have to be patched in. The 56 bytes are 14 words,
  // and Reserved14[13] is the last.
  for (size_t i = kReserved14Offset; i < kReserved14Offset + 56; ++i) bytes[i] = '\x5A';
  PutI32At(bytes, kReserved1Offset, -9);
  auto back = Read(bytes);
  EXPECT_EQ(back->Header.Reserved14[13], 0x5A5A5A5A);
  EXPECT_EQ(back->Header.Reserved1, -9);
  ByteString again = Write(*back, 300);
  EXPECT_EQ(again.substr(kReserved14Offset, 56), ByteString(56, '\0'));
  EXPECT_EQ(I32At(again, kReserved1Offset), 0);
}

TEST(JwwHeaderTest, NamesAreFilteredButTheMemoIsNot) {
  // Control characters and ^m are dropped from names. A name that loses its whole content becomes
  // one space, while an empty one stays empty. The filter works on the output, so the document
  // keeps its own names.
  auto doc = std::make_unique<TJwwDocument>();
  doc->Header.Memo = "a\x01" "b";
  doc->Drawing.Layers[0].Name = "\x01\x02";
  doc->Drawing.Layers[1].Name = "";
  doc->Drawing.Layers[2].Name = "x\ty^mz\x95\x5C";  // the double-byte character stays whole
  doc->Drawing.LayerGroups[3].Name = "\r\n";
  doc->Header.ColorExTable[256].Name = "\x1F";
  doc->Header.LineTypeExTable[0].Name = "d^m";
  auto back = Read(Write(*doc, 700));
  EXPECT_EQ(back->Header.Memo, "a\x01" "b");
  EXPECT_EQ(back->Drawing.Layers[0].Name, " ");
  EXPECT_EQ(back->Drawing.Layers[1].Name, "");
  EXPECT_EQ(back->Drawing.Layers[2].Name, "xyz\x95\x5C");
  EXPECT_EQ(back->Drawing.LayerGroups[3].Name, " ");
  EXPECT_EQ(back->Header.ColorExTable[256].Name, " ");
  EXPECT_EQ(back->Header.LineTypeExTable[0].Name, "d");
  EXPECT_EQ(doc->Drawing.Layers[0].Name, "\x01\x02");
}

TEST(JwwHeaderTest, ExtendedTablesExistClearedBelowVersion420AndAreNotWritten) {
  auto filled = std::make_unique<TJwwDocument>();
  FillHeader(*filled);
  auto back = Read(Write(*filled, 300));
  jww::THeader cleared;
  EXPECT_EQ(back->Header.ColorExTable, cleared.ColorExTable);
  EXPECT_EQ(back->Header.LineTypeExTable, cleared.LineTypeExTable);

  auto empty_names = std::make_unique<TJwwDocument>();
  empty_names->Header.ColorExTable = filled->Header.ColorExTable;
  empty_names->Header.LineTypeExTable = filled->Header.LineTypeExTable;
  EXPECT_EQ(Write(*empty_names, 300).size(), HeaderSize(300));
}

TEST(JwwHeaderTest, HeaderCutShortIsAnInputError) {
  auto filled = std::make_unique<TJwwDocument>();
  FillHeader(*filled);
  ByteString bytes = Write(*filled, 231);
  // A false return stands for a version that is too old, so a short header has to throw instead,
  // even when it is cut before the version.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto doc = std::make_unique<TJwwDocument>();
    ByteReader in(ByteView(bytes).substr(0, cut));
    ASSERT_THROW(ReadJwwHeader(in, *doc), InputError) << cut;
  }
}

TEST(JwwHeaderTest, HeaderStartStopsAfterTheOptionBlock) {
  for (int32_t v : {219, 220, 230, 700}) {
    SCOPED_TRACE(v);
    auto doc = std::make_unique<TJwwDocument>();
    doc->Header.Memo = "memo";
    ByteString bytes = Write(*doc, v);
    // An old file is read with the oldest layout and without its option block.
    size_t end = v >= 220 ? HeaderSize(v) - 380 - ExtTablesSize(v)
                          : HeaderSize(220) - 380 - OptionBlockSize(220);
    // For version 700 the start ends at 14095 - 380 - 9758 + 4 = 3961, for 219 at 4037 - 380 - 44
    // + 4 = 3617.
    end += 4;  // the longer memo
    auto back = std::make_unique<TJwwDocument>();
    ByteReader in(ByteView(bytes).substr(0, end));
    ReadJwwHeaderStart(in, *back);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back->Header.Memo, "memo");
    EXPECT_EQ(back->Header.Version, v);
    ByteReader short_in(ByteView(bytes).substr(0, end - 1));
    EXPECT_THROW(ReadJwwHeaderStart(short_in, *back), InputError);
  }
}

}  // namespace
}  // namespace kelvoran
