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
  };
  for (const Case& c : cases) EXPECT_EQ(PrintablePath(c.path), c.shown) << c.shown;
}

TEST(PrintablePath, TheShellReadsEveryByteBack) {
  std::string path;
  for (int c = 1; c < 256; ++c) path += static_cast<char>(c);
  std::string shown = PrintablePath(path);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  testing::ScratchFolder f;
  ASSERT_TRUE(WriteWholeFile(f / "show.sh", "printf %s " + shown + " > " + f / "back.txt\n"));
  ASSERT_EQ(std::system(("bash " + f / "show.sh").c_str()), 0);
  EXPECT_EQ(testing::FileContent(f / "back.txt"), path);
}

}  // namespace
}  // namespace kelvoran::cli
