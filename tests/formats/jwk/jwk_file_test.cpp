/*
 * Tests how JWK symbol files are read and written, mostly in memory and in a few cases through
 * files on disk. A sample document is serialized, the tests check its bytes or patch them at
 * computed offsets, and the parser must then return the document or refuse the input. The offsets
 * rest on one layout: two header lines of 200 bytes, then records of 22 (line), 32 (arc), 12
 * (point) and 24 bytes (text), then the area of zero-terminated strings.
 */
#include "formats/jwk/jwk_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/drawing_files/jwk_files.h"
#include "formats/jwc/jwc_document.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

using namespace std::string_literals;

// Offset of the first record. For SampleSymbol, with one line, one arc and three points, the text
// records start at 400 + 22 + 32 + 3 * 12 = 490.
constexpr size_t kBody = 400;

ByteString Sig() { return ByteString(SignatureView(JwkSignature)); }

// The process id keeps test processes that run at the same time from sharing a file.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "kelvoran_jwk_" + std::to_string(::getpid()) + "_" + name;
}

// EXPECT_TRUE records a failure and goes on; ASSERT_TRUE would not compile here, as it returns
// without a value.
ByteString Serialized(const TJwkDocument& doc) {
  ByteString out;
  EXPECT_TRUE(SerializeJwkFile(doc, out));
  return out;
}

// Pads to 199 bytes and adds the newline. Longer content is cut at 199, and zero bytes inside it
// are kept.
ByteString HeaderLine(ByteView content) {
  ByteString line(content);
  line.resize(199, ' ');
  return line + "\n";
}

// Full-width text fields, counts that match the lists and a compact text area: reading
// the output gives this document back unchanged.
TJwkDocument SampleSymbol() {
  TJwkDocument doc;
  jwk::THeader& h = doc.Header;
  // The s suffix keeps the zero byte inside the literal; a plain C string would end there.
  h.Signature = Sig() + "\0\x01symbol"s;
  h.Signature.resize(40, '\0');
  h.Memo1 = "\x96\x6B north\0x"s;
  h.Memo1.resize(32, '\0');
  h.Memo2 = ByteString(32, 'z');
  // Neither 1.3 nor -0.00002 is exact as a float, so the round trip also shows that enough digits
  // are written: 1.3f goes out as 1.29999995231628.
  h.H2_4 = 1.3f;
  h.H2_5 = -0.00002f;
  h.H2_6 = 2.5f;
  h.H2_8 = 100.0f;
  TSen2 sen;
  sen.Head.fill(0xAB);
  sen.LayerByte = 0x52;
  doc.SenList = {sen};
  doc.EnkoList = {TEnko2{7, 8, 9, 1.0f, 0.25f, -3.0f, 32767.5f, 1, 2, 0x37, 4, 5, 6}};
  TTen2 ten;
  ten.Head = {1, 2, 3, 4, 5, 6, 7, 8};
  ten.LayerByte = 0x58;
  doc.TenList = {ten, ten, ten};
  doc.TenList[2].LayerByte = 0x00;
  // The fifth value is the position in the text area. "N" and its zero byte fill positions 0 and
  // 1, so the second text starts at 2.
  doc.MojiList = {TMoji2{1, 2, 3, 4, 0, 9, 0x37, 8, 7, "N"}, TMoji2{5, 6, 7, 8, 2, 1, 0x37, 2, 3, "\x96\x6B"}};
  h.SenCount = 1;
  h.EnkoCount = 1;
  h.TenCount = 3;
  h.MojiCount = 2;
  // Two bytes for "N" and three for the second text, zero bytes included. If the texts change,
  // this has to change too, or the round trip comparison fails.
  h.TextLength = 5;
  return doc;
}

// A cleared document is not all zeros: the seventh and ninth values of line two are 1. A zero byte
// ends the values, and padding runs up to the newline at byte 399.
TEST(JwkFile, EmptySymbolIsFourHundredBytes) {
  TJwkDocument doc;
  ClearJwkDocument(doc);
  ByteString out = Serialized(doc);
  ASSERT_EQ(out.size(), 400u);
  EXPECT_EQ(out.substr(200, 19), "0,0,0,0,0,0,1,0,1\0 "s);
  EXPECT_EQ(out[399], '\n');
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.Header.Signature, ByteString(40, '\0'));
  EXPECT_EQ(back.Header.H2_6, 1.0f);
  EXPECT_TRUE(back.MojiList.empty());
}

TEST(JwkFile, RoundTripGivesTheSameDocumentAndTheSameBytes) {
  TJwkDocument doc = SampleSymbol();
  const TJwkDocument original = doc;
  ByteString out = Serialized(doc);
  EXPECT_EQ(doc, original);
  // The three text fields stand side by side without separators: 40 + 32 + 32 = 104 bytes.
  EXPECT_EQ(out.substr(0, 104), doc.Header.Signature + doc.Header.Memo1 + doc.Header.Memo2);
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back, original);
  EXPECT_EQ(Serialized(back), out);
}

TEST(JwkFile, PointsComeBeforeTextsInLineTwoAndInTheFile) {
  TJwkDocument doc = SampleSymbol();
  // The header still says one line and one arc after this. The output starts with 0,0,3,1, so the
  // writer takes its counts from the lists.
  doc.SenList.clear();
  doc.EnkoList.clear();
  doc.MojiList.resize(1);
  ByteString out = Serialized(doc);
  EXPECT_EQ(out.substr(200, 40), "0,0,3,1,1.29999995231628,-1.99999994947575E-5,2.5,2,100\0"s.substr(0, 40));
  EXPECT_EQ(out.size(), kBody + 3 * 12 + 24 + 2);
  EXPECT_EQ(static_cast<uint8_t>(out[kBody + 8]), 0x58);         // first point's layer byte
  EXPECT_EQ(static_cast<uint8_t>(out[kBody + 36 + 21]), 0x37);   // the text record's
  EXPECT_EQ(out.substr(kBody + 36 + 24), "N\0"s);
}

TEST(JwkFile, TextPositionsCountFromTheStartOfTheArea) {
  TJwkDocument doc;
  doc.MojiList.resize(2);
  doc.MojiList[0].Text = "ab";
  doc.MojiList[1].Text = "^@BM%temp%";  // four bytes once the folder part goes
  const TJwkDocument before = doc;
  ByteString out = Serialized(doc);
  EXPECT_EQ(doc, before);  // the marker goes in the output only
  EXPECT_EQ(out.substr(kBody + 16, 4), "\0\0\0\0"s);
  // "ab" and its zero byte take positions 0 to 2, so the second text starts at 3. Its five bytes
  // bring the area to 8.
  EXPECT_EQ(out.substr(kBody + 24 + 16, 4), "\x03\0\0\0"s);
  EXPECT_EQ(out.substr(kBody + 48), "ab\0^@BM\0"s);
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.Header.TextLength, 8);
  EXPECT_EQ(back.MojiList[1].Text, "^@BM");
}

TEST(JwkFile, LargeTextAreasPlaceEveryStringThroughTheHighWord) {
  TJwkDocument doc;
  // Each string takes 254 + 1 bytes, so record i starts at i * 255, and the whole area of 76500
  // bytes is more than 16 bits can address.
  doc.MojiList.resize(300);
  for (size_t i = 0; i < doc.MojiList.size(); ++i)
    doc.MojiList[i].Text = ByteString(254, static_cast<char>('A' + i % 26));
  ByteString out = Serialized(doc);
  // Record 257 starts at 65535, the last position of the low word; record 258 at 0x100FE.
  EXPECT_EQ(out.substr(kBody + 257 * 24 + 16, 4), "\xFF\xFF\0\0"s);
  EXPECT_EQ(out.substr(kBody + 258 * 24 + 16, 4), "\xFE\0\x01\0"s);
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  for (size_t i = 0; i < doc.MojiList.size(); ++i) ASSERT_EQ(back.MojiList[i].Text, doc.MojiList[i].Text) << i;
  EXPECT_EQ(back.Header.TextLength, 300 * 255);
  EXPECT_EQ(back.MojiList[299].TextAddress, 299 * 255);
}

TEST(JwkFile, SmallTextAreasIgnoreTheHighWord) {
  TJwkDocument doc = SampleSymbol();
  ByteString out = Serialized(doc);
  size_t rec2 = kBody + 22 + 32 + 36 + 24;
  // Byte 18 of the record is the low byte of the address's high word. With it the address would be
  // 0x50002; in this five-byte area the low word alone counts.
  out[rec2 + 18] = '\x05';
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.MojiList[1].Text, "\x96\x6B");
  EXPECT_EQ(back.MojiList[1].TextAddress, 2);
}

TEST(JwkFile, TextAddressesOutsideTheAreaAndAnUnterminatedLastString) {
  TJwkDocument doc = SampleSymbol();
  ByteString out = Serialized(doc);
  size_t rec1 = kBody + 22 + 32 + 36, area = rec1 + 48;
  ASSERT_EQ(out.substr(area), "N\0\x96\x6B\0"s);
  // Without its zero byte the last string ends where the area ends, so it gains the Q.
  out.back() = 'Q';
  out.replace(rec1 + 16, 2, "\x05\0"s);  // TextLength itself: one past the end
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.MojiList[0].Text, "");
  EXPECT_EQ(back.MojiList[1].Text, "\x96\x6BQ");
}

TEST(JwkFile, StringsLongerThanADosTextFailToRead) {
  // Every record may point at one string: a long run without a zero byte, copied once per
  // record, would have turned a small file into gigabytes.
  TJwkDocument doc = SampleSymbol();
  // The texts set below fill 2000 * 256 = 512000 bytes. The later patches keep that size, so the
  // header stays valid.
  doc.MojiList.resize(2000, doc.MojiList[0]);
  for (TMoji2& m : doc.MojiList) m.Text = ByteString(255, 't');
  ByteString out = Serialized(doc);
  TJwkDocument back;
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.MojiList[1999].Text, ByteString(255, 't'));

  size_t records = kBody + 22 + 32 + 36, area = records + 2000 * 24;
  // With every address at 0 and no zero byte left in the area, each record would take all 512000
  // bytes, about a gigabyte in total.
  for (size_t i = 0; i < 2000; ++i) out.replace(records + i * 24 + 16, 4, "\0\0\0\0"s);
  // Starts at the text area, because the records before it hold zero bytes of their own.
  std::replace(out.begin() + static_cast<ptrdiff_t>(area), out.end(), '\0', 't');
  EXPECT_FALSE(ParseJwkFile(out, back));
  out[area + 255] = '\0';  // the first string at its longest
  ASSERT_TRUE(ParseJwkFile(out, back));
  EXPECT_EQ(back.MojiList[1999].Text, ByteString(255, 't'));
}

TEST(JwkFile, WriteFailuresLeaveTheDocumentAndThePathAlone) {
  TJwkDocument doc = SampleSymbol();
  // The writer shortens this image reference in its output. The error comes from the other text,
  // and the document must still hold the full reference afterwards.
  doc.MojiList[0].Text = "^@BM%temp%a";
  doc.MojiList[1].Text = ByteString(256, 'x');
  const TJwkDocument failing = doc;
  ByteString out = "stale";
  std::string reason;
  EXPECT_FALSE(SerializeJwkFile(doc, out, &reason));
  EXPECT_EQ(reason, "text of 256 bytes at text record 2 is longer than a DOS text (at most 255 bytes)");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(doc, failing);
  std::string path = TempPath("fail.jwk");
  EXPECT_FALSE(WriteJwkFile(path, doc));
  EXPECT_FALSE(FileExists(path, SystemFileSystem()));

  // The limit is inclusive: 255 bytes pass where 256 failed.
  doc.MojiList[1].Text = ByteString(255, 'x');
  EXPECT_TRUE(SerializeJwkFile(doc, out));
  // Ratios are stored in ten-thousandths, so 6.5535 becomes 65535, the largest 16-bit value. H2_5
  // is value 6 because the four counts and H2_4 come before it.
  struct Case {
    std::function<void(TJwkDocument&)> change;
    std::string reason;
  } cases[] = {
      {[](TJwkDocument& d) { d.EnkoList[0].Ratio = 7.0f; },  // 70000 does not fit the word
       "flattening ratio 7 of arc record 1 is outside 0 to 6.5535, the range of its 16-bit field"},
      {[](TJwkDocument& d) { d.EnkoList[0].Fixed2 = 40000.0f; },
       "fixed-point value 2 (40000) of arc record 1 is outside -32768 to just under 32768, the range of "
       "its 16.16 field"},
      {[](TJwkDocument& d) { d.Header.Memo2 += "!"; }, "second memo has 33 bytes, more than its 32-byte field"},
      {[](TJwkDocument& d) { d.Header.H2_5 = NAN; }, "value 6 of header line 2 is not a finite number"},
  };
  for (const Case& c : cases) {
    // A fresh sample each time, so the reason can only come from this one change.
    doc = SampleSymbol();
    c.change(doc);
    EXPECT_FALSE(SerializeJwkFile(doc, out, &reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(ParseJwkHeader, MissingCellsReadZeroAndTheLastValueNeedsItsZeroByte) {
  jwk::THeader h;
  ByteString l1 = HeaderLine(Sig());
  ByteString l2 = HeaderLine("4,5\0"s);
  ParseJwkHeader({l1, l2}, h);
  EXPECT_EQ(h.SenCount, 4);
  EXPECT_EQ(h.EnkoCount, 5);
  EXPECT_EQ(h.TenCount, 0);
  EXPECT_EQ(h.H2_6, 0.0f);
  EXPECT_EQ(h.H2_8, 0.0f);
  // The field is 40 bytes wide, so 20 bytes of the line's padding are read as part of it.
  EXPECT_EQ(h.Signature, Sig() + ByteString(20, ' '));
  l2 = HeaderLine("0,0,0,0,0,0,0,0,2.5\0"s);
  ParseJwkHeader({l1, l2}, h);
  EXPECT_EQ(h.H2_8, 2.5f);
  // The same digits followed by a space instead of a zero byte: the last value is read as 0.
  l2 = HeaderLine("0,0,0,0,0,0,0,0,2.5 "s);
  ParseJwkHeader({l1, l2}, h);
  EXPECT_EQ(h.H2_8, 0.0f);
}

TEST(JwkFile, BadCountsAndEveryTruncationFail) {
  TJwkDocument doc = SampleSymbol();
  ByteString out = Serialized(doc);
  TJwkDocument back;
  // Even losing just the final zero byte fails, since the header still announces five bytes of
  // text.
  for (size_t n = 0; n < out.size(); ++n) ASSERT_FALSE(ParseJwkFile(ByteView(out).substr(0, n), back)) << n;
  // The values of line two with their closing zero byte. The loop below swaps only the first cell,
  // the line count, and pads the line again.
  ByteString content = out.substr(200, out.find('\0', 200) - 200 + 1);
  struct Case {
    const char* count;
    std::string reason;
  } cases[] = {
      {"-1", "negative line count -1 in the header"},
      {"2000000000", "line count 2000000000 before byte 400 exceeds the " + std::to_string(out.size() - 400) +
                         " bytes left in the file"},
  };
  for (const Case& c : cases) {
    ByteString bad = out.substr(0, 200) + HeaderLine(c.count + content.substr(content.find(','))) + out.substr(400);
    std::string reason;
    EXPECT_FALSE(ParseJwkFile(bad, back, &reason)) << c.count;
    EXPECT_EQ(reason, c.reason);
  }
  // The same rebuilt line with the true count parses, so the failures above come from the count
  // alone.
  EXPECT_TRUE(ParseJwkFile(out.substr(0, 200) + HeaderLine(content) + out.substr(400), back));
}

TEST(JwkFile, SignatureCheckMemoAndFiles) {
  TJwkDocument doc = SampleSymbol();
  std::string path = TempPath("sym.jwk");
  ASSERT_TRUE(WriteJwkFile(path, doc));
  EXPECT_TRUE(IsJwkFile(path));
  TJwkDocument back;
  ASSERT_TRUE(ReadJwkFile(path, back));
  EXPECT_EQ(back, doc);

  EXPECT_TRUE(HasJwkSignature(Sig()));
  EXPECT_FALSE(HasJwkSignature(Sig().substr(0, 19)));
  EXPECT_FALSE(HasJwkSignature(ByteString(SignatureView(JwcSignature)) + "rest"));
  ASSERT_TRUE(WriteWholeFile(path, ByteString(SignatureView(JwcSignature)) + "rest", SystemFileSystem()));
  EXPECT_FALSE(IsJwkFile(path));

  ByteString out = Serialized(doc);
  // One byte short of the two header lines: reading the memo fails and leaves an empty document.
  ASSERT_TRUE(WriteWholeFile(path, out.substr(0, 399), SystemFileSystem()));
  EXPECT_FALSE(ReadJwkMemo(path, back));
  EXPECT_EQ(back, TJwkDocument());
  // The header alone is enough for the memo. Its counts still announce records, yet the lists stay
  // empty.
  ASSERT_TRUE(WriteWholeFile(path, out.substr(0, 400), SystemFileSystem()));
  ASSERT_TRUE(ReadJwkMemo(path, back));
  EXPECT_EQ(back.Header, doc.Header);
  EXPECT_TRUE(back.MojiList.empty());
  RemoveFile(path, SystemFileSystem());
  EXPECT_FALSE(IsJwkFile(path));
  EXPECT_FALSE(ReadJwkFile(path, back));
}

}  // namespace
}  // namespace kelvoran
