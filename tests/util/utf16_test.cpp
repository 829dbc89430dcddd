#ifdef _WIN32

#include "util/utf16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kelvoran {
namespace {

// Both ways at once: every text that has both forms comes back as it went.
TEST(Utf16, TextWithBothFormsGoesThereAndBack) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"plan.jww", L"plan.jww"},
      {"C:\\図面\\平面図.jww", L"C:\\\u56f3\u9762\\\u5e73\u9762\u56f3.jww"},
      {"\xF0\x9F\x93\x90", L"\xD83D\xDCD0"},  // outside the BMP: a whole surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    std::wstring wide = L"left over";
    EXPECT_TRUE(Utf8ToUtf16(c.utf8, wide)) << c.utf8;
    EXPECT_EQ(wide, c.utf16) << c.utf8;
    std::string text = "left over";
    EXPECT_TRUE(Utf16ToUtf8(c.utf16, text)) << c.utf8;
    EXPECT_EQ(text, c.utf8);
  }
}

TEST(Utf16, TextThatIsNotUtf8FailsWithEinval) {
  for (const std::string bad : {"\x90\x7D.jww", "\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
    std::wstring wide = L"left over";
    errno = 0;
    EXPECT_FALSE(Utf8ToUtf16(bad, wide)) << bad;
    EXPECT_EQ(errno, EINVAL) << bad;
    EXPECT_TRUE(wide.empty());
  }
}

// Half a pair, at the end, alone or before another character, or the second half first.
TEST(Utf16, HalfASurrogatePairFailsWithEilseqOrIsReplaced) {
  for (const std::wstring bad : {L"a\xD83D", L"\xD83D" L"b", L"\xDCD0\xD83D", L"\xDCD0"}) {
    std::string text = "left over";
    errno = 0;
    EXPECT_FALSE(Utf16ToUtf8(bad, text));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Utf16ToUtf8(bad, text, LoneSurrogate::Replace));
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
  }
}

TEST(Utf16, SuccessLeavesErrnoAsItWas) {
  std::wstring wide;
  std::string text;
  errno = EBUSY;
  EXPECT_TRUE(Utf8ToUtf16("図面", wide));
  EXPECT_TRUE(Utf16ToUtf8(wide, text));
  EXPECT_EQ(errno, EBUSY);
}

}  // namespace
}  // namespace kelvoran

#endif  // _WIN32
