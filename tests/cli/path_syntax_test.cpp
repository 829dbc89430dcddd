#include "cli/path_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// The place under the output folder of a path below a base folder ("!" where it has none),
// decided on the spelling alone, name by name, as each system reads its separators.
TEST(PathSyntax, APathBelowABaseKeepsTheNamesAfterTheBase) {
  struct Case {
    std::string base, path;
    std::string posix, windows;
  } cases[] = {
      {"s", "s/a/b/x.jww", "a/b/x.jww", "a\\b\\x.jww"},
      {"s/", "s//a//x.jww", "a/x.jww", "a\\x.jww"},  // separators repeated or at the end
      {"s", "s", "", ""},
      {"/", "/a/x.jww", "a/x.jww", "a\\x.jww"},
      {"s", "s2/x.jww", "!", "!"},  // names, not a string prefix
      {"s/a", "s/ab/x.jww", "!", "!"},
      {"s/a/b", "s/a", "!", "!"},
      {"/s", "s/x.jww", "!", "!"},  // from the root and from the current folder
      {"s", "s/a/../x.jww", "!", "!"},
      {"s", "s/./x.jww", "!", "!"},
      {"s", "s/..", "!", "!"},
      {"s", "s/a..b/.x", "a..b/.x", "a..b\\.x"},  // dots inside a name are a name's
      // The base's own spelling, repeated, may hold them: only what lies below is placed.
      {".", "./a/x.jww", "a/x.jww", "a\\x.jww"},
      {".", "a/x.jww", "!", "!"},
      // '\\' is a byte of a POSIX name ("..\\x" is a file's name there) and a separator on Windows.
      {"s", "s/..\\x.jww", "..\\x.jww", "!"},
      {"C:\\s", "c:\\s\\a/x.jww", "!", "a\\x.jww"},  // a drive letter in either case
      // Windows finds a name in any case, as its disks do; the place keeps the path's own.
      {"C:\\s", "C:\\S\\x.jww", "!", "x.jww"},
      {"C:\\Plans\\ＡＢ", "C:\\pLANS\\ａｂ\\Sub\\x.jww", "!", "Sub\\x.jww"},
      {"\\\\SRV\\Share", "\\\\srv\\share\\a.jww", "!", "a.jww"},
      {"C:\\s", "C:\\s2\\x.jww", "!", "!"},
      {"s/a.", "s/a/x.jww", "!", "!"},  // a dot at the end is a name's, as the listing gives it
      {"C:\\s", "C:s\\x.jww", "!", "!"},              // C:s is s in drive C's current folder
      {"C:", "C:a\\x.jww", "!", "a\\x.jww"},
      {"\\\\srv\\share", "\\\\srv\\share\\a\\x.jww", "!", "a\\x.jww"},
      {"\\share", "\\\\share\\x.jww", "!", "!"},  // a share is not a folder of the drive's root
      // The "\\\\?\\" form of a folder is the folder.
      {"\\\\?\\Z:\\s", "\\\\?\\Z:\\s/a\\x.jww", "a\\x.jww", "a\\x.jww"},  // one name on POSIX
      {"Z:\\s", "\\\\?\\z:\\S\\x.jww", "!", "x.jww"},
      {"\\\\?\\UNC\\srv\\share", "\\\\srv\\share\\a.\\x.jww", "!", "a.\\x.jww"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " " + c.path);
    for (auto [syntax, expected] : {std::pair{PathSyntax::Posix, c.posix}, std::pair{PathSyntax::Windows, c.windows}}) {
      std::string relative = "?", reason;
      const bool placed = PlaceBelow(c.base, c.path, syntax, relative, reason);
      EXPECT_EQ(placed ? relative : "!", expected) << (syntax == PathSyntax::Posix ? "POSIX" : "Windows");
      EXPECT_EQ(reason.empty(), placed);
    }
  }
}

}  // namespace
}  // namespace kelvoran::cli
