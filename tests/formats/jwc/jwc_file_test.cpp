/*
 * Checks reading and writing of whole JWC drawings, mostly in memory and at the end through
 * temporary files. SampleDocument and EmptyDocument supply drawings in the exact form a reader
 * returns, so a test can serialize one, parse the bytes and compare documents directly. Other
 * tests patch the serialized bytes at known offsets, or change one field of the document, and
 * check the result or the failure message. The offsets depend on the width of the group scales,
 * which byte 22 of the signature announces and the document's FloatScales must match.
 */
#include "formats/jwc/jwc_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "tools/drawing_files/jwc_files.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;

// The two starts differ by 32 because sixteen group scales take four bytes each in one form and
// two in the other. Offsets into the records are counted from here.
constexpr size_t kFloatScalesBody = 2421;  // first entity record with four-byte scales
constexpr size_t kWordScalesBody = 2389;

ByteString Sig() { return ByteString(SignatureView(JwcSignature)); }

// A signature field of full width: byte 22 decides the width of the group scales.
ByteString SignatureField(bool float_scales) {
  // The signature proper takes 20 bytes and the next two literals bytes 20 and 21, which puts the
  // letter at index 22. The zero bytes show that the field is not treated as a terminated string.
  ByteString s = Sig() + "\x01\0"s + (float_scales ? "f" : "w") + "tail\0"s;
  s.resize(40, '.');
  return s;
}

// The process id keeps test runs that go on at the same time from using one another's files.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "kelvoran_jwc_" + std::to_string(::getpid()) + "_" + name;
}

// The expectation does not stop the test, so after a failed write the caller goes on with whatever
// is in the result, which a failed serialization leaves empty.
ByteString Serialized(const TJwcDocument& doc) {
  ByteString out;
  EXPECT_TRUE(SerializeJwcFile(doc, out));
  return out;
}

// A drawing with something in every table and list, laid out as the writer lays it out
// (full-width text fields, counts that match the lists, a compact text area), so that
// reading its output gives it back unchanged.
TJwcDocument SampleDocument(bool float_scales) {
  TJwcDocument doc;
  jwc::THeader& h = doc.Header;
  h.Signature = SignatureField(float_scales);
  h.FloatScales = float_scales;
  h.Memo1 = "\x90\x7D\x96\xCA memo\0\x01"s;
  // The reader returns the memo at its full 32 bytes, so a shorter one here would not compare
  // equal after a round trip.
  h.Memo1.resize(32, '\0');
  h.Memo2 = ByteString(32, 'M');
  h.SetTenSlotCount(2);
  h.SetCurrentLayer(0x42);
  // The type put into a header cell must be the one the cell's type table names, since the writer
  // refuses a mismatch instead of converting. A float and an integer are set in each of the three
  // lines.
  h.H2[9] = 1.3f;
  h.H2[20] = int32_t{-123456};
  h.H3[0] = 0.00002f;
  h.H3[5] = int32_t{77};
  h.H4[2] = 2.5f;
  h.H4[21] = int32_t{9};
  // Values that vary with the index make a swapped or shifted table entry show up in the
  // comparison.
  for (size_t i = 0; i < doc.TenSlots.size(); ++i) doc.TenSlots[i] = {uint32_t(i * 3), uint32_t(i), uint8_t(i)};
  for (size_t i = 0; i < doc.WordTable.size(); ++i)
    doc.WordTable[i] = {uint16_t(i), uint16_t(i + 100), uint16_t(0xFFFF - i), uint16_t(7)};
  for (size_t g = 0; g < doc.Groups.size(); ++g)
    doc.Groups[g] = {float(g + 1), uint8_t(g), uint8_t(g + 1), uint8_t(g * 16 + 3), "G" + std::to_string(g)};
  doc.Groups[4].Name = ByteString(16, 'N');  // full width: no terminating zero
  for (size_t i = 0; i < doc.Layers.size(); ++i) doc.Layers[i] = {uint8_t(i), uint8_t(255 - i), ""};
  doc.Layers[0x42].Name = "AB";
  // Eight bytes fill the field, so this name is stored without a terminating zero, unlike "AB"
  // beside it.
  doc.Layers[0x43].Name = "12345678";

  TSen2 sen;
  for (size_t i = 0; i < sen.Head.size(); ++i) sen.Head[i] = uint8_t(i + 1);
  sen.LayerByte = 0x42;
  sen.Tail = {9, 8, 7};
  doc.SenList = {sen, sen};
  doc.SenList[1].LayerByte = 0x13;
  // The ratio and the three fixed-point values are exact in their file form (0.5 is stored as
  // 5000, and the others are multiples of 1/65536), so the arc comes back without rounding.
  TEnko2 enko{1, 2, 3, 0.5f, 1.5f, -2.25f, 100.0f, 1, 2, 0x42, 4, 5, 6};
  doc.EnkoList = {enko};
  TTen2 ten;
  ten.Head = {1, 2, 3, 4, 5, 6, 7, 8};
  ten.LayerByte = 0x11;
  doc.TenList = {ten, ten, ten};
  // The addresses must be the ones the writer will hand out, or the round trip would change them.
  // "abc" and its zero byte take 4 bytes from 0x60000, so the second text starts at 0x60004; its 4
  // bytes and zero byte end the area at 0x60009.
  TMoji2 m1{11, 12, 13, 14, 0x60000, 1, 0x42, 3, 4, "abc"};
  TMoji2 m2{21, 22, 23, 24, 0x60004, 5, 0x13, 7, 8, "\x8A\xBF\x8E\x9A"};
  doc.MojiList = {m1, m2};
  // The reader fills these from the file, so they have to agree with the lists for the documents
  // to compare equal.
  h.SetSenCount(2);
  h.SetEnkoCount(1);
  h.SetMojiCount(2);
  h.SetTenCount(3);
  h.SetTextEnd(0x60000 + 9);
  return doc;
}

size_t TextAreaOffset(const TJwcDocument& doc) {
  size_t body = doc.Header.FloatScales ? kFloatScalesBody : kWordScalesBody;
  // Lines take 22 bytes, arcs 32 and texts 24, and the text area follows them. The points come
  // after the area and therefore do not count here.
  return body + 22 * doc.SenList.size() + 32 * doc.EnkoList.size() + 24 * doc.MojiList.size();
}

ByteString HeaderLine(ByteView content) {
  ByteString line(content);
  // Content beyond 199 bytes would be cut here. The zero byte that ends the last cell is left to
  // the caller, which lets tests leave it out.
  line.resize(199, ' ');
  return line + "\n";
}

jwc::THeader ParseLines(ByteView line2, ByteView line3, ByteView line4) {
  jwc::THeader h;
  ByteString l1 = HeaderLine(Sig()), l2 = HeaderLine(line2), l3 = HeaderLine(line3), l4 = HeaderLine(line4);
  ParseJwcHeader({l1, l2, l3, l4}, h);
  return h;
}

// A new document with a signature that announces its scale width, and memo fields of
// full width as a reader gives them back.
TJwcDocument EmptyDocument(bool float_scales = true) {
  TJwcDocument doc;
  ClearJwcDocument(doc);
  doc.Header.Signature = SignatureField(float_scales);
  doc.Header.FloatScales = float_scales;
  doc.Header.Memo1 = doc.Header.Memo2 = ByteString(32, '\0');
  return doc;
}

TEST(JwcFile, EmptyDrawingSizesAndHeaderLines) {
  TJwcDocument doc = EmptyDocument();
  ByteString out = Serialized(doc);
  // With no records the file is the 2421 bytes before the body plus the names: 256 layers of 8
  // bytes and 16 groups of 16, which is 2304 more.
  EXPECT_EQ(out.size(), 4725u);
  ByteString line2 = "0,0,0,0,0,1,1,1,1,1,0,3,2,1,0,0,5,10,0,0,0,0,0,0,0,5,5,0,0,0,518,0\0 "s;
  ByteString line3 = "0,0,3,15,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,100,100,100,100,100,100,0,0,1,\0 "s;
  ByteString line4 = "6000:0000,6000:0000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\0 "s;
  EXPECT_EQ(out.substr(200, line2.size()), line2);
  EXPECT_EQ(out.substr(400, line3.size()), line3);
  EXPECT_EQ(out.substr(600, line4.size()), line4);
  for (size_t line = 0; line < 4; ++line) {
    EXPECT_EQ(out[line * 200 + 198], ' ');
    EXPECT_EQ(out[line * 200 + 199], '\n');
  }
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back, doc);

  EXPECT_EQ(Serialized(doc = EmptyDocument(false)).size(), 4693u);
}

// A reader takes the scale width from the signature alone, so a file whose scales had the other
// width would be read 32 bytes off from there on. The writer refuses a disagreement in both
// directions, and accepts two-byte scales when the signature has no "f".
TEST(JwcFile, TheScaleWidthMustAgreeWithTheSignature) {
  TJwcDocument doc;
  ClearJwcDocument(doc);  // four-byte scales, but no signature announcing them
  ByteString out;
  EXPECT_FALSE(SerializeJwcFile(doc, out));
  doc.Header.FloatScales = false;
  EXPECT_TRUE(SerializeJwcFile(doc, out));
  doc = EmptyDocument(true);
  doc.Header.FloatScales = false;
  EXPECT_FALSE(SerializeJwcFile(doc, out));
}

TEST(JwcFile, RoundTripGivesTheSameDocumentAndTheSameBytes) {
  for (bool float_scales : {true, false}) {
    SCOPED_TRACE(float_scales);
    TJwcDocument doc = SampleDocument(float_scales);
    const TJwcDocument original = doc;
    ByteString out = Serialized(doc);
    TJwcDocument back;
    ASSERT_TRUE(ParseJwcFile(out, back));
    EXPECT_EQ(back, original);
    // Writing the parsed document again shows that the bytes are stable too, not just the values
    // the comparison covers.
    EXPECT_EQ(Serialized(back), out);
  }
}

TEST(JwcFile, ByteTwentyTwoMovesEveryLaterOffsetBy32) {
  TJwcDocument wide = SampleDocument(true), narrow = SampleDocument(false);
  ByteString a = Serialized(wide), b = Serialized(narrow);
  EXPECT_EQ(a.size(), b.size() + 32);
  EXPECT_EQ(a[22], 'f');
  EXPECT_EQ(static_cast<uint8_t>(a[kFloatScalesBody + 18]), 0x42);  // first line's layer byte
  EXPECT_EQ(static_cast<uint8_t>(b[kWordScalesBody + 18]), 0x42);
  // Text addresses count from the text start and not from the beginning of the file, so even the
  // text records are the same bytes in both forms.
  EXPECT_EQ(a.substr(kFloatScalesBody), b.substr(kWordScalesBody));
  // Two-byte scales: group 1 holds 2 at offset 1797 + 2.
  EXPECT_EQ(b.substr(1799, 2), "\x02\0"s);
  // Four-byte scales put group 1 at 1797 + 4.
  EXPECT_EQ(a.substr(1801, 4), "\0\0\0\x40"s);  // 2.0f
}

TEST(JwcFile, TwoByteScalesRoundToEvenAndKeepTheLowSixteenBits) {
  TJwcDocument doc = SampleDocument(false);
  doc.Groups[0].Scale = 2.5f;
  doc.Groups[1].Scale = 3.5f;
  doc.Groups[2].Scale = 70000.0f;
  doc.Groups[3].Scale = -1.0f;
  ByteString out = Serialized(doc);
  // 2.5 and 3.5 are ties and go to the even neighbours 2 and 4. 70000 is 0x11170, of which 0x1170
  // remains, stored low byte first as 70 11. -1 becomes FFFF.
  EXPECT_EQ(out.substr(1797, 8), "\x02\0\x04\0\x70\x11\xFF\xFF"s);
  doc.Groups[5].Scale = NAN;
  ByteString none;
  EXPECT_FALSE(SerializeJwcFile(doc, none));
}

TEST(ParseJwcHeader, MissingCellsReadZeroAndCell30DefaultsTo518) {
  jwc::THeader h = ParseLines("7,8\0"s, "1.5,2,"s, "");
  EXPECT_EQ(h.SenCount(), 7);
  EXPECT_EQ(h.EnkoCount(), 8);
  for (size_t i = 2; i < jwc::H2Cells; ++i) {
    if (i != 30) {
      EXPECT_EQ(h.H2[i], ZeroCell(jwc::H2Types[i])) << i;
    }
  }
  EXPECT_EQ(h.H2[30], TCell(int32_t{518}));
  EXPECT_EQ(h.H3[0], TCell(1.5f));
  EXPECT_EQ(h.H3[1], TCell(2.0f));
  EXPECT_EQ(h.H3[27], TCell(0.0f));
  EXPECT_EQ(h.TextStart(), 0);
  EXPECT_EQ(h.TextEnd(), 0);
  EXPECT_FALSE(h.FloatScales);

  ByteString thirty_zeros;
  for (int i = 0; i < 30; ++i) thirty_zeros += "0,";
  // A zero that is written out at cell 30 is replaced just like a missing cell; another value,
  // such as 7, is kept.
  EXPECT_EQ(ParseLines(thirty_zeros + "0,4\0"s, "", "").H2[30], TCell(int32_t{518}));
  EXPECT_EQ(ParseLines(thirty_zeros + "7,4\0"s, "", "").H2[30], TCell(int32_t{7}));
}

// The last of the 32 cells has no comma behind it, so only a zero byte separates it from the
// padding. Without one the piece is "5" followed by spaces, which is not a whole number.
TEST(ParseJwcHeader, TheLastValueNeedsItsZeroByte) {
  ByteString cells;
  for (int i = 0; i < 31; ++i) cells += "1,";
  EXPECT_EQ(ParseLines(cells + "5\0"s, "", "").H2[31], TCell(int32_t{5}));
  EXPECT_EQ(ParseLines(cells + "5 "s, "", "").H2[31], TCell(int32_t{0}));
}

TEST(ParseJwcHeader, ReadsTheTextAddressesAsSegmentAndOffset) {
  jwc::THeader h = ParseLines("", "", "1234:0005,1234:00FF,2.5,\0"s);
  // The address is segment x 16 + offset: 0x1234 x 16 + 5 = 0x12345.
  EXPECT_EQ(h.TextStart(), 0x12345);
  EXPECT_EQ(h.TextEnd(), 0x12340 + 0xFF);
  EXPECT_EQ(h.H4[2], TCell(2.5f));
  // Offsets beyond 15 and lower-case digits are read as they stand; a missing part reads 0.
  EXPECT_EQ(ParseLines("", "", "0001:0020,ffff:ffff,").TextStart(), 0x30);
  EXPECT_EQ(ParseLines("", "", "0001:0020,ffff:ffff,").TextEnd(), 0xFFFF0 + 0xFFFF);
  EXPECT_EQ(ParseLines("", "", "6000,").TextStart(), 0x60000);
  // A segment that is not a proper hex number reads 0 as a whole; the digits before the space are
  // not used.
  EXPECT_EQ(ParseLines("", "", "60 0:0000,").TextStart(), 0);
}

TEST(JwcFile, LayerNamesEndAtTheirFirstZeroByte) {
  TJwcDocument doc = SampleDocument(true);
  ByteString out = Serialized(doc);
  // Names close the file: 2048 bytes for the layers, then 256 for the groups.
  size_t names = out.size() - 256 - 2048;
  EXPECT_EQ(out.substr(names + 0x43 * 8, 8), "12345678");
  EXPECT_EQ(out.substr(out.size() - 256 + 4 * 16, 16), ByteString(16, 'N'));
  out.replace(names + 0x42 * 8, 8, "AB\0xyz\x01\x02"s);
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.Layers[0x42].Name, "AB");
  EXPECT_EQ(back.Layers[0x43].Name, "12345678");
  EXPECT_EQ(back.Groups[4].Name, ByteString(16, 'N'));
  ByteString again = Serialized(back);
  // The bytes that stood behind the zero byte are gone, because the name was cut there on reading
  // and its field is filled with zeros on writing. A file with such leftovers therefore does not
  // come back byte for byte.
  EXPECT_EQ(again.substr(names + 0x42 * 8, 8), "AB\0\0\0\0\0\0"s);

  back.Layers[1].Name = "123456789";
  ByteString none;
  EXPECT_FALSE(SerializeJwcFile(back, none));
}

TEST(JwcFile, SignatureAndMemoBytesPassUnchanged) {
  TJwcDocument doc = SampleDocument(true);
  ByteString out = Serialized(doc);
  EXPECT_EQ(out.substr(0, 104), doc.Header.Signature + doc.Header.Memo1 + doc.Header.Memo2);
  EXPECT_EQ(out.substr(104, 95), ByteString(95, ' '));
}

TEST(JwcFile, WritesACompactTextAreaWithoutTheTempFolderMarker) {
  TJwcDocument doc = EmptyDocument();
  // The counts in the header stay at 0 here. The two records still read back below, so the writer
  // counts the list itself.
  doc.MojiList.resize(2);
  doc.MojiList[0].Text = "^@BM%temp%abc";
  doc.MojiList[1].Text = "wxyz";
  const TJwcDocument before = doc;
  ByteString out = Serialized(doc);
  EXPECT_EQ(doc, before);  // the marker goes in the output only
  EXPECT_EQ(out.substr(TextAreaOffset(doc), 13), "^@BMabc\0wxyz\0"s);
  // The strings take 8 and 5 bytes with their zero bytes, so the end is offset 13, or 000D.
  EXPECT_EQ(out.substr(600, 20), "6000:0000,6000:000D,");
  // The second record points just past the first string.
  EXPECT_EQ(out.substr(kFloatScalesBody + 24 + 16, 4), "\x08\0\0\x60"s);
  // The end address that was read must also span 13 bytes, and the shortened string is what a
  // reader sees from now on.
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.Header.TextEnd() - back.Header.TextStart(), 13);
  EXPECT_EQ(back.MojiList[0].Text, "^@BMabc");
}

TEST(JwcFile, TextStartOffsetFiveGivesOffsets0005And0009) {
  TJwcDocument doc = EmptyDocument();
  doc.Header.SetTextStart(0x60005);
  doc.MojiList.resize(1);
  doc.MojiList[0].Text = "abc";
  ByteString out = Serialized(doc);
  EXPECT_EQ(out.substr(600, 20), "6000:0005,6000:0009,");
  // A text record stores its address as two little-endian words, offset first and then segment, at
  // byte 16. "abc" with its zero byte takes 4 bytes, which moves the end from 0005 to 0009.
  EXPECT_EQ(out.substr(kFloatScalesBody + 16, 4), "\x05\0\0\x60"s);
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.Header.TextEnd(), 0x60009);
  EXPECT_EQ(back.MojiList[0].Text, "abc");
  EXPECT_EQ(back.MojiList[0].TextAddress, 0x60005);
}

TEST(JwcFile, AnEmptyTextAreaGivesEmptyTextsAndIsWrittenAfresh) {
  TJwcDocument doc = EmptyDocument();
  doc.MojiList.resize(2);
  ByteString out = Serialized(doc);
  // Make the source's text area empty: TextEnd equal to TextStart and no area bytes.
  out.replace(610, 10, "6000:0000,");
  out.erase(TextAreaOffset(doc), 2);
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.Header.TextEnd(), back.Header.TextStart());
  ASSERT_EQ(back.MojiList.size(), 2u);
  EXPECT_EQ(back.MojiList[0].Text, "");
  EXPECT_EQ(back.MojiList[1].Text, "");
  ByteString again = Serialized(back);
  // Two empty strings are written as one zero byte each, which makes the new file two bytes longer
  // than the source.
  EXPECT_EQ(again.substr(TextAreaOffset(back), 2), "\0\0"s);
  EXPECT_EQ(again.size(), out.size() + 2);
  ASSERT_TRUE(ParseJwcFile(again, back));
  EXPECT_EQ(back.Header.TextEnd(), back.Header.TextStart() + 2);
}

TEST(JwcFile, TextAddressesOutsideTheAreaAndAnUnterminatedLastString) {
  TJwcDocument doc = SampleDocument(true);
  ByteString out = Serialized(doc);
  // The text records follow two lines and one arc. The area holds "abc" and its zero byte, then
  // four bytes and a zero byte at index 8.
  size_t rec1 = kFloatScalesBody + 2 * 22 + 32, rec2 = rec1 + 24;
  size_t area = TextAreaOffset(doc);
  ASSERT_EQ(out[area + 8], '\0');
  out[area + 8] = 'X';                         // the last string loses its zero byte
  out.replace(rec1 + 16, 4, "\x09\0\0\x60"s);  // one past the area's end
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.MojiList[0].Text, "");
  // A last string without its zero byte ends where the area ends and does not run into the points
  // behind it.
  EXPECT_EQ(back.MojiList[1].Text, "\x8A\xBF\x8E\x9A" "X");
  // Segment 5FFF with offset 000F is 0x5FFFF, one below the text start at 0x60000. Addresses are
  // compared after segment and offset are combined, so the different segment does not matter by
  // itself.
  out.replace(rec1 + 16, 4, "\x0F\0\xFF\x5F"s);  // below the text start
  out.replace(rec2 + 16, 4, "\xFF\xFF\xFF\xFF"s);  // far beyond it
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.MojiList[0].Text, "");
  EXPECT_EQ(back.MojiList[1].Text, "");
}

TEST(JwcFile, TextLengthLimitFailsWithoutChangingTheDocument) {
  TJwcDocument doc = SampleDocument(true);
  // The marker is removed before the length is checked, and exactly 255 bytes still pass.
  doc.MojiList[0].Text = "^@BM%temp%x";
  doc.MojiList[1].Text = ByteString(255, 'a');
  ByteString out = Serialized(doc);
  EXPECT_NE(out.find("^@BMx\0"s + ByteString(255, 'a') + '\0'), ByteString::npos);

  doc.MojiList[1].Text = ByteString(256, 'a');
  const TJwcDocument failing = doc;
  // Old content shows that a failed call empties the output instead of leaving it as it was.
  out = "stale";
  std::string reason;
  EXPECT_FALSE(SerializeJwcFile(doc, out, &reason));
  EXPECT_EQ(reason, "text of 256 bytes at text record 2 is longer than a DOS text (at most 255 bytes)");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(doc, failing);
  std::string path = TempPath("too_long.jwc");
  reason.clear();
  EXPECT_FALSE(WriteJwcFile(path, doc, &reason));
  EXPECT_FALSE(reason.empty());
  // The drawing is refused without leaving a file at the path.
  EXPECT_FALSE(FileExists(path, SystemFileSystem()));
}

TEST(JwcFile, AddressesBeyondFourHexDigitsFailToWrite) {
  ByteString out;
  TJwcDocument doc = EmptyDocument();
  // The start is split into address / 16 and the remainder, so 0xFFFF0 is FFFF:0000. 0x100000
  // would need segment 10000, which has five digits.
  doc.Header.SetTextStart(0xFFFF0);  // segment FFFF: the highest that fits
  EXPECT_TRUE(SerializeJwcFile(doc, out));
  doc.Header.SetTextStart(0x100000);
  EXPECT_FALSE(SerializeJwcFile(doc, out));
  doc.Header.SetTextStart(-16);
  EXPECT_FALSE(SerializeJwcFile(doc, out));

  // 257 strings of 254 bytes fill offsets 0 to FFFF exactly; one byte more does not fit.
  doc.Header.SetTextStart(0x60000);
  doc.MojiList.resize(257);
  // Each string takes 255 bytes with its zero byte, and 257 x 255 = 65535, so the end offset is
  // just FFFF. Another byte would make it 10000.
  for (TMoji2& m : doc.MojiList) m.Text = ByteString(254, 'k');
  ASSERT_TRUE(SerializeJwcFile(doc, out));
  EXPECT_EQ(out.substr(610, 10), "6000:FFFF,");
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.MojiList[256].Text, ByteString(254, 'k'));
  doc.MojiList[0].Text += "k";
  const TJwcDocument failing = doc;
  EXPECT_FALSE(SerializeJwcFile(doc, out));
  EXPECT_EQ(doc, failing);
}

TEST(JwcFile, HeaderLinesThatCannotHoldTheirNumbersFailInsteadOfBeingCut) {
  // Long single-precision texts fall back to their shortest exact form.
  TJwcDocument doc = SampleDocument(true);
  for (size_t i = 0; i < jwc::H3Cells; ++i) {
    if (jwc::H3Types[i] == CellType::F32) doc.Header.H3[i] = 0.1f;
  }
  ByteString out;
  ASSERT_TRUE(SerializeJwcFile(doc, out));
  TJwcDocument back;
  ASSERT_TRUE(ParseJwcFile(out, back));
  EXPECT_EQ(back.Header.H3, doc.Header.H3);

  // Eighteen extreme integers in line 2 cannot be written in 199 bytes in any form.
  for (size_t i = 4; i < jwc::H2Cells; ++i) {
    if (jwc::H2Types[i] == CellType::I32) doc.Header.H2[i] = int32_t{INT32_MIN};
  }
  const TJwcDocument failing = doc;
  EXPECT_FALSE(SerializeJwcFile(doc, out));
  EXPECT_EQ(doc, failing);

  doc = SampleDocument(true);
  doc.Header.Memo2 = ByteString(33, 'm');
  EXPECT_FALSE(SerializeJwcFile(doc, out));
  doc = SampleDocument(true);
  doc.Header.H2[10] = 1.0f;  // a cell holding the wrong type is a fault, not a number
  EXPECT_FALSE(SerializeJwcFile(doc, out));
}

// Each case spoils one thing in a drawing that otherwise writes. Messages number header values and
// records from 1, so H2[10] is value 11, but groups and layers from 0.
TEST(JwcFile, WriteFailuresSayWhatAndWhere) {
  struct Case {
    std::function<void(TJwcDocument&)> change;
    std::string reason;
  } cases[] = {
      {[](TJwcDocument& d) { d.Header.FloatScales = false; },
       "the signature announces four-byte group scales (an \"f\" at byte 22), but the drawing holds "
       "two-byte ones"},
      {[](TJwcDocument& d) { d.Header.Signature[22] = 'w'; },
       "the drawing holds four-byte group scales, but the signature does not announce them (an \"f\" at "
       "byte 22)"},
      {[](TJwcDocument& d) {
         // The letter and the flag change together so that the width check passes and the NaN is
         // what stops the write.
         d.Header.Signature[22] = 'w';
         d.Header.FloatScales = false;
         d.Groups[5].Scale = NAN;
       },
       "the scale of group 5 is not a finite number"},
      {[](TJwcDocument& d) { d.Layers[0x1F].Name = "123456789"; },
       "the name of layer 15 of group 1 has 9 bytes, more than its 8-byte field"},
      {[](TJwcDocument& d) { d.Groups[3].Name = ByteString(17, 'g'); },
       "the name of group 3 has 17 bytes, more than its 16-byte field"},
      {[](TJwcDocument& d) { d.Header.Memo2 = ByteString(33, 'm'); },
       "second memo has 33 bytes, more than its 32-byte field"},
      {[](TJwcDocument& d) { d.Header.H2[10] = 1.0f; },
       "value 11 of header line 2 holds a floating-point number where an integer belongs"},
      {[](TJwcDocument& d) { d.Header.H3[0] = INFINITY; }, "value 1 of header line 3 is not a finite number"},
      {[](TJwcDocument& d) { d.EnkoList[0].Fixed3 = -40000.0f; },
       "fixed-point value 3 (-40000) of arc record 1 is outside -32768 to just under 32768, the range of "
       "its 16.16 field"},
      {[](TJwcDocument& d) { d.Header.SetTextStart(0x100000); },
       "the text area starts at 0x100000, outside segments 0000 to FFFF"},
      {[](TJwcDocument& d) { d.Header.SetTextStart(-16); },
       "the text area starts at -0x10, outside segments 0000 to FFFF"},
      {[](TJwcDocument& d) { d.MojiList.assign(258, TMoji2{.Text = ByteString(254, 'k')}); },
       "the text area of 65790 bytes from 6000:0000 runs past offset FFFF of its segment"},
  };
  for (const Case& c : cases) {
    TJwcDocument doc = SampleDocument(true);
    c.change(doc);
    ByteString out;
    std::string reason;
    EXPECT_FALSE(SerializeJwcFile(doc, out, &reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(JwcFile, ReadFailuresSayWhatAndWhere) {
  TJwcDocument doc = SampleDocument(true);
  const ByteString out = Serialized(doc);
  ByteString line2 = out.substr(200, 200);
  auto with_line_count = [&](const char* count) {
    ByteString content = line2.substr(0, line2.find('\0') + 1);
    // Replaces the first cell and pads the line again to 200 bytes, so a count with more digits
    // does not move what follows.
    return out.substr(0, 200) + HeaderLine(count + content.substr(content.find(','))) + out.substr(400);
  };
  const size_t left = out.size() - kFloatScalesBody;
  // The four header lines are read as one field of 800 bytes, so a file of 700 bytes is 100 short
  // of the field at byte 0. With its last byte missing, the file fails in the final 16-byte group
  // name. Counts are checked at byte 2421, before the first record is read.
  struct Case {
    ByteString file;
    std::string reason;
  } cases[] = {
      {out.substr(0, 700), "the file ends at byte 700, 100 bytes short of a field at byte 0"},
      {out.substr(0, out.size() - 1),
       "the file ends at byte " + std::to_string(out.size() - 1) + ", 1 bytes short of a field at byte " +
           std::to_string(out.size() - 16)},
      {with_line_count("-1"), "negative line count -1 in the header"},
      {with_line_count("2147483647"), "line count 2147483647 before byte 2421 exceeds the " +
                                          std::to_string(left) + " bytes left in the file"},
  };
  for (const Case& c : cases) {
    TJwcDocument back;
    std::string reason;
    EXPECT_FALSE(ParseJwcFile(c.file, back, &reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(JwcFile, CountsThatTheFileCannotHoldFailWithoutAllocating) {
  TJwcDocument doc = SampleDocument(true);
  ByteString out = Serialized(doc);
  TJwcDocument back;
  ByteString content = out.substr(200, out.find('\0', 200) - 200 + 1);
  // At 22 bytes a line, 99999999 lines already come to more than a signed 32-bit size can hold, so
  // the large counts also test the arithmetic of the check.
  for (const char* count : {"-1", "99999999", "2147483647", "-2147483648"}) {
    ByteString line = HeaderLine(count + content.substr(content.find(',')));
    EXPECT_FALSE(ParseJwcFile(out.substr(0, 200) + line + out.substr(400), back)) << count;
  }
  // The same file with its own count still reads.
  EXPECT_TRUE(ParseJwcFile(out.substr(0, 200) + HeaderLine(content) + out.substr(400), back));
}

TEST(JwcFile, EveryTruncationFails) {
  TJwcDocument doc = SampleDocument(false);
  ByteString out = Serialized(doc);
  TJwcDocument back;
  // Prefixes of every length are tried, so a cut at the border between two tables or lists has to
  // fail just like one inside a field.
  for (size_t n = 0; n < out.size(); ++n) ASSERT_FALSE(ParseJwcFile(ByteView(out).substr(0, n), back)) << n;
  EXPECT_TRUE(ParseJwcFile(out, back));
}

TEST(JwcFile, SignatureCheck) {
  std::string path = TempPath("sig.jwc");
  struct Case {
    ByteString bytes;
    bool is_jwc;
  } cases[] = {
      {Sig() + "rest", true},
      {Sig(), true},
      {Sig().substr(0, 19), false},
      {"JW" + Sig().substr(2), false},  // the check is case-sensitive
      {ByteString("\x6A\x77\x5F\x63\x61\x64\x28\x63\x29\x73\x79\x6D\x2E\x2E\x2E\x2E\x2E\x2E\x2E\x2E") + "...",
       false},  // a symbol file
      {"", false},
  };
  // The same bytes are checked in memory and through a file, including a file that is empty or
  // shorter than the signature.
  for (const Case& c : cases) {
    EXPECT_EQ(HasJwcSignature(c.bytes), c.is_jwc) << c.bytes;
    ASSERT_TRUE(WriteWholeFile(path, c.bytes, SystemFileSystem()));
    EXPECT_EQ(IsJwcFile(path), c.is_jwc) << c.bytes;
  }
  RemoveFile(path, SystemFileSystem());
  EXPECT_FALSE(IsJwcFile(path));
}

TEST(JwcFile, MemoReadNeedsOnlyTheFourHeaderLines) {
  TJwcDocument doc = SampleDocument(true);
  ByteString out = Serialized(doc);
  std::string path = TempPath("memo.jwc");
  TJwcDocument memo = SampleDocument(false);  // leftovers of an earlier read must go

  // One byte short of four lines of 200.
  ASSERT_TRUE(WriteWholeFile(path, out.substr(0, 799), SystemFileSystem()));
  EXPECT_FALSE(ReadJwcMemo(path, memo));
  EXPECT_EQ(memo.Header.Memo1, "");
  EXPECT_TRUE(memo.SenList.empty());

  ASSERT_TRUE(WriteWholeFile(path, out.substr(0, 800), SystemFileSystem()));
  ASSERT_TRUE(ReadJwcMemo(path, memo));
  // The header still carries the counts of the full drawing, although a memo read leaves the lists
  // empty. Code that uses such a document must not take the counts as list sizes.
  EXPECT_EQ(memo.Header, doc.Header);
  EXPECT_TRUE(memo.SenList.empty());
  EXPECT_FALSE(ReadJwcFile(path, memo));  // the memo alone is not a drawing
  RemoveFile(path, SystemFileSystem());
  EXPECT_FALSE(ReadJwcMemo(path, memo));
}

TEST(JwcFile, WriteAndReadThroughFiles) {
  TJwcDocument doc = SampleDocument(true);
  std::string path = TempPath("round.jwc");
  ASSERT_TRUE(WriteJwcFile(path, doc));
  EXPECT_TRUE(IsJwcFile(path));
  TJwcDocument back;
  ASSERT_TRUE(ReadJwcFile(path, back));
  EXPECT_EQ(back, doc);
  RemoveFile(path, SystemFileSystem());
  std::string reason;
  EXPECT_FALSE(ReadJwcFile(path, back, &reason));
  EXPECT_EQ(reason, "cannot read the file: No such file or directory");
  // The lists read before must not survive a failed read. The document goes back to the defaults
  // of a new one, with four-byte scales and 518 in cell 30, not to zeros throughout.
  EXPECT_EQ(back, TJwcDocument());  // cleared even though the file was missing
  EXPECT_TRUE(back.Header.FloatScales);
  EXPECT_EQ(back.Header.H2[30], TCell(int32_t{518}));
  // The writer does not create a missing folder.
  EXPECT_FALSE(WriteJwcFile(TempPath("no_such_folder/x.jwc"), doc, &reason));
  EXPECT_EQ(reason, "cannot write the file: No such file or directory");
  // An existing path that is not a regular file has to fail with the system's own reason as well.
  EXPECT_FALSE(ReadJwcFile(::testing::TempDir(), back, &reason));
  EXPECT_EQ(reason, "cannot read the file: Is a directory");
}

}  // namespace
}  // namespace kelvoran
