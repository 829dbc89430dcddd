/*
 * Feeds the raw bytes of a list to SplitListNames under the rules of each system and checks the
 * names that come out. One table drives both calls, so a row shows where the systems agree and
 * where the same bytes are split differently or refused on Windows. Under the POSIX rules every
 * row must succeed.
 */
#include "cli/list_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoran::cli {
namespace {

using Names = std::vector<std::string>;

TEST(ListNames, SplitsTheListAsEachSystemNamesFiles) {
  const std::string sjis = "\x90\x7D\x96\xCA.jww";  // 図面.jww saved as Shift-JIS
  struct Case {
    const char* what;
    // Rows with a NUL inside pass their length, since a string built from the literal alone would
    // stop at the first NUL. The length 15 also counts the literal's closing NUL, so that list
    // ends with a separator.
    std::string data;
    bool null_separated;
    Names posix;  // with kPosixListRules
    Names windows;
    std::string windows_error;  // empty: none
  } cases[] = {
      {"lines, the last without its end", "a.jww\n\nb/c.jws", false, {"a.jww", "b/c.jws"}, {"a.jww", "b/c.jws"}, ""},
      {"a byte-order mark is no part of the first name", "\xEF\xBB\xBF" "a.jww\n\xEF\xBB\xBF" "b.jww\n", false,
       {"a.jww", "\xEF\xBB\xBF" "b.jww"}, {"a.jww", "\xEF\xBB\xBF" "b.jww"}, ""},
      {"only a mark", "\xEF\xBB\xBF", false, {}, {}, ""},
      {"CRLF lines: one carriage return is the line's end on Windows", "a.jww\r\n\r\nb.jww\r\r\n", false,
       {"a.jww\r", "\r", "b.jww\r\r"}, {"a.jww", "b.jww\r"}, ""},
      {"NUL-separated names keep their carriage returns", std::string("a.jww\r\0\0b\n.jww", 15), true,
       {"a.jww\r", "b\n.jww"}, {"a.jww\r", "b\n.jww"}, ""},
      {"UTF-8 names", "\xEF\xBB\xBF図面/電気.jww\r\n\xF0\x9F\x93\x90.jwc\r\n", false,
       {"図面/電気.jww\r", "\xF0\x9F\x93\x90.jwc\r"}, {"図面/電気.jww", "\xF0\x9F\x93\x90.jwc"}, ""},
      {"a Shift-JIS line, counted with the empty ones", "a.jww\n\n" + sjis + "\n", false, {"a.jww", sjis}, {},
       "line 3 of list.txt is not UTF-8: save the list as UTF-8"},
      {"a Shift-JIS name in a NUL-separated list", std::string("a.jww\0", 6) + sjis, true, {"a.jww", sjis}, {},
       "name 2 of list.txt is not UTF-8: save the list as UTF-8"},
      {"a NUL inside a line would end the name early", std::string("a.jww\nb\0.jww\n", 13), false,
       {"a.jww", std::string("b\0.jww", 6)}, {}, "line 2 of list.txt holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Names posix, windows;
    std::string error;
    EXPECT_TRUE(SplitListNames(c.data, c.null_separated, kPosixListRules, "list.txt", posix, error)) << error;
    EXPECT_EQ(posix, c.posix);
    // The same string serves both calls, so a message left by the POSIX call must not be taken for
    // one from the Windows call.
    error.clear();
    const bool ok = SplitListNames(c.data, c.null_separated, kWindowsListRules, "list.txt", windows, error);
    EXPECT_EQ(ok, c.windows_error.empty());
    EXPECT_EQ(error, c.windows_error);
    // Where an error is expected, the empty Windows names in the row state no expectation.
    if (ok) {
      EXPECT_EQ(windows, c.windows);
    }
  }
}

}  // namespace
}  // namespace kelvoran::cli
