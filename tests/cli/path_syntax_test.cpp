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

}  // namespace
}  // namespace kelvoran::cli
