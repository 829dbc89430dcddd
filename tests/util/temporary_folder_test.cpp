#include "util/temporary_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

namespace kelvoran {
namespace {

#ifdef _WIN32

// Windows names it by %TMP% with a backslash at its end; the name comes back in UTF-8.
TEST(TemporaryFolder, IsTheUsersTemporaryFolderInUtf8) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", L"C:\\\u56f3\u9762\\temp\\"));
  EXPECT_EQ(TemporaryFolder(), "C:\\図面\\temp");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", L"C:\\"));
  EXPECT_EQ(TemporaryFolder(), "C:\\");
}

#else

TEST(TemporaryFolder, IsTmpdirOrTmp) {
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TMPDIR", "/var/tmp/\x90\x7D", 1);
  EXPECT_EQ(TemporaryFolder(), "/var/tmp/\x90\x7D");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(TemporaryFolder(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TemporaryFolder(), "/tmp");
  if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
}

#endif

}  // namespace
}  // namespace kelvoran
