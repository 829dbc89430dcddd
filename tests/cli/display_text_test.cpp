#include "cli/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoran::cli {
namespace {

TEST(DisplayText, DecodesShiftJisNamesAndSaysWhenTheBytesWouldNotComeBack) {
  struct Case {
    std::string bytes;
    std::string text;
    bool exact;
    std::string quoted;
  } cases[] = {
      {"", "", true, "\"\""},
      {"walls", "walls", true, "\"walls\""},
      {"\x93\x64\x8B\x43", "電気", true, "\"電気\""},
      {"\xB6\xCD\xDE", "ｶﾍﾞ", true, "\"ｶﾍﾞ\""},  // half-width katakana are single bytes
      // Two codes of one character: the text is right, but it encodes to the other code.
      {"\x87\x90", "≒", false, "\"≒\""},
      // A lead byte without its second byte, in the middle and at the end.
      {"A\x82", "A\xEF\xBF\xBD", false, "\"A\\x82\""},
      {"\x82" "A\x93\x64", "\xEF\xBF\xBD" "A電", false, "\"\\x82A電\""},
      {"\xFF", "\xEF\xBF\xBD", false, "\"\\xff\""},
      // What could end the quote or the line is escaped in the dry run's form.
      {"a\"b\\c", "a\"b\\c", true, "\"a\\\"b\\\\c\""},
      {"x\ny\x1B", "x\ny\x1B", true, "\"x\\x0ay\\x1b\""},
  };
  for (const Case& c : cases) {
    DecodedName name = DecodeCp932(c.bytes);
    EXPECT_EQ(name.Text, c.text) << c.quoted;
    EXPECT_EQ(name.Exact, c.exact) << c.quoted;
    EXPECT_EQ(QuotedName(c.bytes), c.quoted);
  }
}

// No byte and no pair of bytes shows as a raw control U+0080..U+009F, whichever table the
// system's converter holds for the codes that CP932 leaves undefined.
TEST(DisplayText, QuotedNamesHoldNoUtf8Controls) {
  for (int first = 0x80; first < 0x100; ++first) {
    for (int second = 0x00; second < 0x100; second += 0x11) {
      std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      std::string quoted = QuotedName(bytes);
      for (size_t i = 0; i + 1 < quoted.size(); ++i)
        EXPECT_FALSE(quoted[i] == '\xC2' && (static_cast<unsigned char>(quoted[i + 1]) & 0xE0) == 0x80)
            << first << " " << second;
    }
  }
}

TEST(DisplayText, TellsValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain/path.jww", true},
      {"図面/電気.jww", true},
      {"\xF0\x9F\x93\x90", true},          // four bytes
      {"\x82\xA0.jww", false},             // Shift-JIS
      {"\xE5\x9B", false},                 // cut short
      {"\xC0\xAF", false},                 // an overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\xE5\x9B\x41", false},             // a continuation byte missing
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(DisplayText, Base64) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\x00\xFF\x82\n", 4), "AP+CCg=="},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64(c.bytes), c.text);
}

}  // namespace
}  // namespace kelvoran::cli
