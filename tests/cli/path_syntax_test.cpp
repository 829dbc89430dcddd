#include "cli/path_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoran::cli {
namespace {

// A path given on the command line: what is left of it without its trailing separators,
// and the last name its file keeps under the output folder.
TEST(PathSyntax, PathsAreSpeltAsEachSystemSpellsThem) {
  struct Case {
    std::string path;
    std::string posix_trimmed, posix_name;
    std::string windows_trimmed, windows_name;
  } cases[] = {
      {"a.jww", "a.jww", "a.jww", "a.jww", "a.jww"},
      {"dir/sub/a.jww", "dir/sub/a.jww", "a.jww", "dir/sub/a.jww", "a.jww"},
      // A backslash is a byte of a POSIX name, and a separator on Windows: an output named
      // "..\a.jww" would leave the output folder.
      {"..\\a.jww", "..\\a.jww", "..\\a.jww", "..\\a.jww", "a.jww"},
      {"C:\\drawings\\\x90\x7D.jww", "C:\\drawings\\\x90\x7D.jww", "C:\\drawings\\\x90\x7D.jww",
       "C:\\drawings\\\x90\x7D.jww", "\x90\x7D.jww"},
      {"C:a.jww", "C:a.jww", "C:a.jww", "C:a.jww", "a.jww"},
      {"\\\\server\\share\\a.jww", "\\\\server\\share\\a.jww", "\\\\server\\share\\a.jww",
       "\\\\server\\share\\a.jww", "a.jww"},
      {"dir//", "dir", "dir", "dir", "dir"},
      {"dir\\/\\", "dir\\/\\", "\\", "dir", "dir"},
      {"/", "/", "", "/", ""},
      {"//", "/", "", "/", ""},
      // "C:" alone is the current folder of drive C, not its root.
      {"C:\\", "C:\\", "C:\\", "C:\\", ""},
      {"c:/\\", "c:/\\", "\\", "c:/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithoutTrailingSeparators(c.path, PathSyntax::Posix), c.posix_trimmed);
    EXPECT_EQ(LastName(c.posix_trimmed, PathSyntax::Posix), c.posix_name);
    EXPECT_EQ(WithoutTrailingSeparators(c.path, PathSyntax::Windows), c.windows_trimmed);
    EXPECT_EQ(LastName(c.windows_trimmed, PathSyntax::Windows), c.windows_name);
  }
}

// Where a path becomes too long to open: PATH_MAX bytes on Linux; on Windows the units of
// UTF-16, which Japanese names take fewer of than bytes of UTF-8 and emoji two each.
TEST(PathSyntax, PathsFitTheSystemsLimitInItsOwnMeasure) {
  auto repeat = [](const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string path;
    bool posix, windows;
  } cases[] = {
      {std::string(4095, 'a'), true, true},
      {std::string(4096, 'a'), false, true},
      {"C:\\" + repeat("\xE5\x9B\xB3", 2000), false, true},  // 図: 6,003 bytes, 2,003 units
      {std::string(32760, 'a'), false, true},
      {std::string(32761, 'a'), false, false},
      {repeat("\xF0\x9F\x93\x90", 16380), false, true},  // 32,760 units
      {repeat("\xF0\x9F\x93\x90", 16380) + "a", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(FitsTheSystem(c.path, PathSyntax::Posix), c.posix);
    EXPECT_EQ(FitsTheSystem(c.path, PathSyntax::Windows), c.windows);
  }
}

}  // namespace
}  // namespace kelvoran::cli
