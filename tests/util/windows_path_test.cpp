// How a Windows path becomes the "\\?\" form the system opens: built on both systems from
// the same table, so a change shows on Linux before it reaches a Windows user.
#include "util/windows_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kelvoran {
namespace {

// A process in C:\work\cur with D:\d as drive D's current folder; a drive with none of
// its own answers with its root, as Windows does.
bool Current(char drive, std::string& folder) {
  folder = drive == 0 || drive == 'C' ? "C:\\work\\cur" : drive == 'D' ? "D:\\d" : std::string(1, drive) + ":\\";
  return true;
}

bool InShare(char drive, std::string& folder) {
  folder = drive == 0 ? "\\\\server\\share\\cur" : std::string(1, drive) + ":\\";
  return true;
}

TEST(WindowsPath, EveryFormBecomesTheVerbatimFormNameForName) {
  const struct Case {
    const char* Path;
    const char* Full;
    bool Device = false;
    CurrentFolderOf From = Current;
  } cases[] = {
    // From the current folder, '/' and '\' alike.
    {"plan.jww", "\\\\?\\C:\\work\\cur\\plan.jww"},
    {"src/a\\x.jww", "\\\\?\\C:\\work\\cur\\src\\a\\x.jww"},
    {"./src//a/./x.jww", "\\\\?\\C:\\work\\cur\\src\\a\\x.jww"},
    {"../x.jww", "\\\\?\\C:\\work\\x.jww"},
    {"../../../../x.jww", "\\\\?\\C:\\x.jww"},  // ".." stops at the root
    {"x.jww", "\\\\?\\UNC\\server\\share\\cur\\x.jww", false, InShare},
    // The dots and spaces that end a name are the name's: "a." is not "a".
    {"src/a./x.jww", "\\\\?\\C:\\work\\cur\\src\\a.\\x.jww"},
    {"ABC Co., Ltd./x.jww", "\\\\?\\C:\\work\\cur\\ABC Co., Ltd.\\x.jww"},
    {"space /x.jww ", "\\\\?\\C:\\work\\cur\\space \\x.jww "},
    {"a.../b", "\\\\?\\C:\\work\\cur\\a...\\b"},
    {"...", "\\\\?\\C:\\work\\cur\\..."},
    // Drive-relative, from the drive's own current folder; root-relative, from the
    // current folder's drive or share.
    {"D:x.jww", "\\\\?\\D:\\d\\x.jww"},
    {"d:..\\x.jww", "\\\\?\\D:\\x.jww"},
    {"E:x.jww", "\\\\?\\E:\\x.jww"},
    {"C:", "\\\\?\\C:\\work\\cur"},
    {"\\top\\x.jww", "\\\\?\\C:\\top\\x.jww"},
    {"/top/../x.jww", "\\\\?\\C:\\x.jww"},
    {"\\x.jww", "\\\\?\\UNC\\server\\share\\x.jww", false, InShare},
    // Absolute: a drive, a share, and the verbatim forms as given, '/' read as '\' in them.
    {"C:\\", "\\\\?\\C:\\"},
    {"c:/x/../y.", "\\\\?\\c:\\y."},
    {"\\\\server\\share\\a.\\x", "\\\\?\\UNC\\server\\share\\a.\\x"},
    {"//server/share/../../x", "\\\\?\\UNC\\server\\share\\x"},
    {"\\\\?\\Z:\\out/sub/x.jww", "\\\\?\\Z:\\out\\sub\\x.jww"},
    {"\\\\?\\Z:\\out\\..\\..\\x", "\\\\?\\Z:\\x"},
    {"\\\\?\\Z:", "\\\\?\\Z:\\"},
    {"\\\\?\\UNC\\server\\share\\a /x", "\\\\?\\UNC\\server\\share\\a \\x"},
    {"\\\\?\\unc\\server\\share\\..\\x", "\\\\?\\unc\\server\\share\\x"},
    {"\\\\.\\C:\\x\\y", "\\\\?\\C:\\x\\y"},
    // Device names as the last name, with any extension: the device, as the system reads
    // them. Elsewhere in a path, in the verbatim forms and on a share they are names.
    {"NUL", "\\\\.\\NUL", true},
    {"sub/nul.txt", "\\\\.\\nul", true},
    {"C:\\x\\Com1 .jww", "\\\\.\\Com1", true},
    {"D:lpt9", "\\\\.\\lpt9", true},
    {"con:", "\\\\.\\con", true},
    {"CON/x.jww", "\\\\?\\C:\\work\\cur\\CON\\x.jww"},
    {"COM10", "\\\\?\\C:\\work\\cur\\COM10"},
    {"NULL.jww", "\\\\?\\C:\\work\\cur\\NULL.jww"},
    {"\\\\?\\C:\\NUL", "\\\\?\\C:\\NUL"},
    {"\\\\server\\share\\NUL", "\\\\?\\UNC\\server\\share\\NUL"},
    {"NUL", "\\\\.\\NUL", true, InShare},  // given from the current folder, even on a share
    {"NUL\\", "\\\\?\\C:\\work\\cur\\NUL\\"},
    // A separator at the end asks for a folder, and stays: no file opens by such a path.
    {"sub/plan.jww/", "\\\\?\\C:\\work\\cur\\sub\\plan.jww\\"},
    {"sub/a.//", "\\\\?\\C:\\work\\cur\\sub\\a.\\"},
    {"sub/..\\", "\\\\?\\C:\\work\\cur\\"},
  };
  for (const Case& c : cases) {
    std::string full;
    bool device = !c.Device;
    ASSERT_TRUE(VerbatimWindowsPath(c.Path, c.From, full, device)) << c.Path;
    EXPECT_EQ(full, c.Full) << c.Path;
    EXPECT_EQ(device, c.Device) << c.Path;
  }
}

TEST(WindowsPath, APathWithoutAFormFails) {
  const auto failing = [](char, std::string&) {
    errno = EACCES;
    return false;
  };
  const auto relative = [](char, std::string& folder) {
    folder = "cur";
    return true;
  };
  const struct Case {
    const char* Path;
    CurrentFolderOf From;
    int Error;
  } cases[] = {
    {"", Current, ENOENT},
    {"\\\\?\\", Current, EINVAL},
    {"\\\\", Current, EINVAL},
    {"x.jww", failing, EACCES},       // the system cannot say where the process is
    {"x.jww", relative, EINVAL},      // nor is a current folder that starts nowhere of use
  };
  for (const Case& c : cases) {
    std::string full;
    bool device = false;
    errno = 0;
    EXPECT_FALSE(VerbatimWindowsPath(c.Path, c.From, full, device)) << c.Path;
    EXPECT_EQ(errno, c.Error) << c.Path;
  }
}

TEST(WindowsPath, DeviceNamesAreTheOldDevicesInAnyCaseAndWithAnyExtension) {
  for (const char* name : {"CON", "prn", "Aux", "nul", "COM1", "com9", "LPT1", "lpt5", "NUL.txt", "nul.tar.gz",
                           "CON ", "con  .jww", "aux:stream", "COM\xC2\xB9", "lpt\xC2\xB3.x"})
    EXPECT_TRUE(IsWindowsDeviceName(name)) << name;
  for (const char* name : {"", "NU", "NULL", "CONSOLE", "COM0", "COM10", "LPT", "xCON", " CON", "CON_1", "COM\xC2\xB4",
                           "図面", "a.NUL"})
    EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
}

// What this system's programs could not open, written faithfully: only Windows has such
// names; on POSIX systems a dot or a space ends a name like any other byte.
TEST(WindowsPath, OnlyWindowsHasNamesItsProgramsCannotOpen) {
  const struct Case {
    const char* Path;
    const char* Problem;  // the start of the reason, on Windows
  } cases[] = {
    {"C:\\out\\a.\\x.jww", "the name a. ends in a dot or a space"},
    {"out/ABC Co., Ltd./x.jww", "the name ABC Co., Ltd. ends in a dot or a space"},
    {"out/space /x.jww", "the name space  ends in a dot or a space"},
    {"NUL", "the name NUL is a device's on Windows"},
    {"out\\con.jww\\x", "the name con.jww is a device's on Windows"},
    {"..\\.\\out\\x.jww", ""},
    {"\\\\?\\Z:\\out\\x.jww", ""},
    {"\\\\.\\C:\\out", ""},
    {"C:x.jww", ""},
    {"\\\\server\\share\\図面\\x.jww", ""},
  };
  for (const Case& c : cases) {
    const std::string problem = PathThisSystemCannotOpen(c.Path);
#ifdef _WIN32
    EXPECT_EQ(problem.rfind(c.Problem, 0), 0u) << c.Path << ": " << problem;
    EXPECT_EQ(problem.empty(), *c.Problem == '\0') << c.Path << ": " << problem;
#else
    EXPECT_EQ(problem, "") << c.Path;
#endif
  }
}

}  // namespace
}  // namespace kelvoran
