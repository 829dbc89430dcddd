#include "util/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoran {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The decoded text with each byte that begins no character shown as <XX>.
std::string Decoded(std::string_view bytes) {
  std::string out;
  EXPECT_TRUE(DecodeCp932Runs(
      bytes, [&](std::string_view run) { out += run; },
      [&](unsigned char b) { out += std::string("<") + kHex[b >> 4] + kHex[b & 0xF] + ">"; }));
  return out;
}

// The characters where tables of Shift-JIS differ, read as this system's converter reads
// them: iconv's CP932 on Linux and code page 932 under Windows must both give this table.
// Exact: the text encodes back to the same bytes (of two codes of a character, the system
// writes the one it prefers).
TEST(Cp932, EverySystemReadsTheCodesAlike) {
  struct Case {
    std::string bytes;
    std::string text;
    bool exact;
  } cases[] = {
      {"\x5C", "\\", true},                // a backslash, not a yen sign
      {"\x7E", "~", true},                 // a tilde, not an overline
      {"\x81\x5F", "\uFF3C", true},        // FULLWIDTH REVERSE SOLIDUS, where Shift_JIS has U+005C
      {"\x81\x60", "\uFF5E", true},        // FULLWIDTH TILDE, where Shift_JIS has WAVE DASH U+301C
      {"\x81\x61", "\u2225", true},        // PARALLEL TO, where Shift_JIS has U+2016
      {"\x81\x7C", "\uFF0D", true},        // FULLWIDTH HYPHEN-MINUS, where Shift_JIS has U+2212
      {"\x81\x5C", "\u2015", true},        // HORIZONTAL BAR, where Shift_JIS has EM DASH U+2014
      {"\x81\x91", "\uFFE0", true},        // FULLWIDTH CENT SIGN, not U+00A2
      {"\x81\x92", "\uFFE1", true},        // FULLWIDTH POUND SIGN, not U+00A3
      {"\x81\xCA", "\uFFE2", true},        // FULLWIDTH NOT SIGN, not U+00AC
      {"\x81\x50", "\uFFE3", true},        // FULLWIDTH MACRON
      {"\x83\x5C", "\u30BD", true},        // a 0x5C that is the second byte of ソ
      {"\x87\x40", "\u2460", true},        // NEC row 13: CIRCLED DIGIT ONE
      {"\x87\x54", "\u2160", true},        // NEC row 13: ROMAN NUMERAL ONE
      {"\x87\x90", "\u2252", false},       // NEC row 13's ≒, written back as 0x81E0
      {"\xFA\x4A", "\u2160", false},       // IBM's Ⅰ, written back as NEC's 0x8754
      {"\xED\x40", "\u7E8A", false},       // NEC-selected IBM extension, written back as 0xFA5C
      {"\xFA\x5C", "\u7E8A", true},        // IBM extension: the code 纊 is written as
      {"\xFA\x40", "\u2170", true},        // IBM extension: SMALL ROMAN NUMERAL ONE
      {"\xEE\xEF", "\u2170", false},       // its NEC-selected twin
      {"\xEE\xF9", "\uFFE2", false},       // ￢ twice more, written back as 0x81CA
      {"\xFA\x54", "\uFFE2", false},
      {"\xFA\x5B", "\u2235", false},       // ∵, written back as 0x81E6
      {"\xA1\xDF", "\uFF61\uFF9F", true},  // half-width katakana are single bytes
      {"\xF0\x40\xF9\xFC", "\uE000\uE757", true},  // the user-defined area, to private use
      // Bytes that begin no character: each is passed over alone and the rest still read.
      {"\x80", "<80>", false},             // Windows alone reads it, as the control U+0080
      {"\xA0\xFD\xFE\xFF", "<A0><FD><FE><FF>", false},
      {"\x85\x40", "<85>@", false},        // a row without characters
      {"\x81\x20", "<81> ", false},        // no second byte of a character
      {"A\x82", "A<82>", false},           // a first byte at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Decoded(c.bytes), c.text);
    std::string utf8, back;
    const bool whole = c.text.find('<') == std::string::npos;
    EXPECT_EQ(Cp932ToUtf8(c.bytes, utf8), whole);
    if (!whole) continue;
    EXPECT_EQ(utf8, c.text);
    EXPECT_TRUE(EncodeCp932(utf8, back));
    EXPECT_EQ(back == c.bytes, c.exact);
  }
}

TEST(Cp932, EncodesOnlyWhatHasACode) {
  std::string bytes;
  EXPECT_TRUE(EncodeCp932("", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(EncodeCp932("図面-1.jww", bytes));
  EXPECT_EQ(bytes, "\x90\x7D\x96\xCA-1.jww");
  EXPECT_FALSE(EncodeCp932("\xC3\xA9t\xC3\xA9", bytes));  // é has no code
  EXPECT_FALSE(EncodeCp932("\xF0\x9F\x93\x90", bytes));   // nor has a character past the BMP
}

}  // namespace
}  // namespace kelvoran
