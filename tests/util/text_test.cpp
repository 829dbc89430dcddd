#include "util/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <vector>

namespace kelvoran {
namespace {

TEST(StrToIntOrZero, FollowsTheTextExactly) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"", 0},          {"123", 123},      {"  123", 123},    {"123 ", 0},
      {"-7", -7},       {"+7", 7},         {"$1F", 31},       {"x1f", 31},
      {"X1F", 31},      {"0x1F", 31},      {"0X1f", 31},      {"-$1F", 31},
      {"$FFFFFFFF", -1}, {"$123456789", 0}, {"$", 0},          {"0x", 0},
      {"abc", 0},       {"2147483647", 2147483647},         {"2147483648", 0},
      {"-2147483648", INT32_MIN},          {"-2147483649", 0}, {"1 2", 0},
      {"-", 0},         {"$6000", 0x6000}, {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntOrZero(c.text), c.expected) << '"' << c.text << '"';
}

TEST(StrToFloatOrZero, ParsesDecimalTextIndependentOfLocale) {
  struct Case {
    const char* text;
    float expected;
  } cases[] = {
      {"1.5", 1.5f}, {"1,5", 0},    {"", 0},       {"  -2.25", -2.25f}, {"2.5 ", 0},
      {".5", 0.5f},  {"5.", 5.0f},  {"1E3", 1000}, {"1e-2", 0.01f},     {"1E", 0},
      {".", 0},      {"abc", 0},    {"+3", 3},     {"1.29999995231628", 1.3f},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloatOrZero(c.text), c.expected) << '"' << c.text << '"';
  // A locale with a decimal comma must not change the result.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(StrToFloatOrZero("1.5"), 1.5f);
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(StrToFloatOrZero, ValuesBeyondSinglePrecisionGiveZero) {
  EXPECT_EQ(StrToFloatOrZero("1E39"), 0.0f);
  EXPECT_EQ(StrToFloatOrZero("-1E39"), 0.0f);
  EXPECT_EQ(StrToFloatOrZero("1E400"), 0.0f);
  EXPECT_EQ(StrToFloatOrZero("3.4E38"), 3.4e38f);
  EXPECT_EQ(StrToFloatOrZero("1E-60"), 0.0f);  // underflows quietly to zero
}

TEST(FilterControlChars, DropsControlBytesButKeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(FilterControlChars("ab\tc\r\nd"), "abcd");
  EXPECT_EQ(FilterControlChars(""), "");
  // Trail bytes 0x5C and 0x7C, and even a control byte after a lead byte, travel with it.
  EXPECT_EQ(FilterControlChars("\x95\x5C" "a\x83\x7C"), "\x95\x5C" "a\x83\x7C");
  EXPECT_EQ(FilterControlChars("\x81\x0A" "b"), "\x81\x0A" "b");
  // A lead byte at the very end is kept on its own; half-width katakana and 0x7F stay.
  EXPECT_EQ(FilterControlChars("a\x88"), "a\x88");
  EXPECT_EQ(FilterControlChars("\xB1\x7F\xFE\xFF"), "\xB1\x7F\xFE\xFF");
  // "^m" is kept by the display filter.
  EXPECT_EQ(FilterControlChars("A^mB"), "A^mB");
}

TEST(FilterControlCharsForSave, DropsSoftBreaksAndNeverEmptiesAName) {
  EXPECT_EQ(FilterControlCharsForSave("A^mB"), "AB");
  EXPECT_EQ(FilterControlCharsForSave("A^MB"), "A^MB");
  EXPECT_EQ(FilterControlCharsForSave("^m"), " ");
  EXPECT_EQ(FilterControlCharsForSave(""), "");
  EXPECT_EQ(FilterControlCharsForSave(ByteView("\x01\x02\x00", 3)), " ");
  EXPECT_EQ(FilterControlCharsForSave("\x81^m"), "\x81^m");  // "^" is the trail byte here
}

// Every string of up to four bytes from the bytes the filter tells apart: the control
// characters, the soft break's two, lead bytes at both ends of their ranges and the bytes
// beside them, a lead byte last without its trail.
TEST(PassesSaveFilter, AnswersWhetherTheFilterKeepsTheTextAsItIs) {
  const ByteString alphabet("\x00\x1F\x20^mMa\x7F\x80\x9F\xA0\xDF\xE0\xFD\xFE\xFF", 16);
  std::vector<ByteString> texts{""};
  for (size_t from = 0, length = 1; length <= 4; ++length) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  for (const ByteString& text : texts)
    ASSERT_EQ(PassesSaveFilter(text), FilterControlCharsForSave(text) == text) << testing::PrintToString(text);
}

TEST(FixedFieldHelpers, CopyRepeatAndFill) {
  uint8_t buf[10];
  FillBytes(buf, sizeof buf, 0xAA, 10);
  CopyToBuffer(buf, sizeof buf, "JwwData.", 10);
  EXPECT_EQ(ByteString(reinterpret_cast<char*>(buf), 10), "JwwData.\xAA\xAA");
  CopyToBuffer(buf, sizeof buf, "xy", -1);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(buf[1], 'w');
  FillBytes(buf, sizeof buf, 0, 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(RepeatText("ab", 3), "ababab");
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(RepeatText("ab", -2), "");
}

TEST(AsciiUpper, LeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(AsciiUpper("a.jww"), "A.JWW");
  EXPECT_EQ(AsciiUpper("\x83\x61" "b"), "\x83\x61" "B");  // 0x61 is a trail byte here
}

TEST(FoldedName, NamesThatACaseInsensitiveDiskTakesForOneFoldAlike) {
  const std::pair<const char*, const char*> same[] = {
      {"sub/a.jww", "Sub/A.JWW"},
      {"\xC3\xA9t\xC3\xA9.jww", "\xC3\x89T\xC3\x89.JWW"},            // Latin-1: été / ÉTÉ
      {"\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD", "\xD0\x9F\xD0\x9B\xD0\x90\xD0\x9D"},  // Cyrillic
      {"\xEF\xBD\x81.jww", "\xEF\xBC\xA1.jww"},                          // full-width a / A
      {"\xC5\x82", "\xC5\x81"},                                            // Latin Extended-A
  };
  for (const auto& [a, b] : same) EXPECT_EQ(FoldedName(a), FoldedName(b)) << a << " / " << b;
  const std::pair<const char*, const char*> apart[] = {
      {"a.jww", "b.jww"},
      {"\x83\x61.jww", "\x83\x41.jww"},  // Shift-JIS: the trail bytes are not letters
      {"\xE5\x9B\xB3.jww", "\xE5\x9B\xB4.jww"},
  };
  for (const auto& [a, b] : apart) EXPECT_NE(FoldedName(a), FoldedName(b)) << a << " / " << b;
  EXPECT_EQ(FoldedName("\xE5\x9B\xB3\xff"), "\xE5\x9B\xB3\xff") << "stray bytes pass";
}

}  // namespace
}  // namespace kelvoran
