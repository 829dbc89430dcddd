#include "cli/printable_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion/scratch_folder.h"

namespace kelvoran::cli {
namespace {

TEST(PrintablePath, QuotesOnlyPathsWithControlBytes) {
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"dir/plan v600.jww", "dir/plan v600.jww"},
      {"it's a \\ \x83\x5c.jww", "it's a \\ \x83\x5c.jww"},  // quotes and Shift-JIS stay as they are
      {"a\nb.jww", "$'a\\nb.jww'"},
      {"\t\x1b[31m", "$'\\t\\e[31m'"},
      {"\r\x01\x1f\x7f", "$'\\x0d\\x01\\x1f\\x7f'"},
      {"it's\n", "$'it\\'s\\n'"},
      {"\x83\x5c\n", "$'\x83\\\\\\n'"},  // the second byte of a Shift-JIS letter is a backslash
      {"\x01" "1f", "$'\\x011f'"},  // an escape always takes two hex digits, so digits may follow
      // The UTF-8 controls U+0080..U+009F: U+009B begins a terminal's control sequence.
      {"a\xC2\x9B" "31mb.jww", "$'a\\xc2\\x9b31mb.jww'"},
      {"\xC2\x80\xC2\x9F\n", "$'\\xc2\\x80\\xc2\\x9f\\n'"},
      // Other characters whose bytes lie near them are text: U+00A0, U+00A9, U+201B, U+0100.
      {"caf\xC3\xA9 \xC2\xA0\xC2\xA9\xE2\x80\x9B\xC4\x80.jww", "caf\xC3\xA9 \xC2\xA0\xC2\xA9\xE2\x80\x9B\xC4\x80.jww"},
      // Stray bytes stay as they are, also a lead byte just before a control.
      {"\xC2", "\xC2"},
      {"\x9B[0m\xC2", "\x9B[0m\xC2"},
      {"\xC2\xC2\x85", "$'\xC2\\xc2\\x85'"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintablePath(c.path), c.shown) << c.shown;
}

TEST(PrintablePath, TheShellReadsEveryByteBack) {
#ifdef _WIN32
  GTEST_SKIP() << "the quoting is bash's, which Windows does not have";
#endif
  std::string path;
  for (int c = 1; c < 256; ++c) path += static_cast<char>(c);
  path += "\xC2\x80\xC2\x9B\xC2\x9F\xC2";
  std::string shown = PrintablePath(path);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  testing::ScratchFolder f;
  ASSERT_TRUE(WriteWholeFile(f / "show.sh", "printf %s " + shown + " > " + f / "back.txt\n", SystemFileSystem()));
  ASSERT_EQ(std::system(("bash " + f / "show.sh").c_str()), 0);
  EXPECT_EQ(testing::FileContent(f / "back.txt"), path);
}

}  // namespace
}  // namespace kelvoran::cli
