#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoran::cli {
namespace {

std::vector<std::string> Taken(const ProgramArguments& arguments) {
  return std::vector<std::string>(arguments.Values(), arguments.Values() + arguments.Count());
}

#ifdef _WIN32

TEST(ProgramArguments, TakeTheUtf16CommandLineAsUtf8) {
  std::wstring args[] = {L"kelvoran-pack.exe", L"-o", L"\u51fa\u529b", L"C:\\\u56f3\u9762\\\u96fb\u6c17.jww",
                         L"\U0001F4D0.jww", L""};
  wchar_t* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data()};
  ProgramArguments arguments(6, argv);
  EXPECT_EQ(arguments.Error(), "");
  EXPECT_EQ(Taken(arguments), (std::vector<std::string>{"kelvoran-pack.exe", "-o", "出力", "C:\\図面\\電気.jww",
                                                         "\xF0\x9F\x93\x90.jww", ""}));
}

// A surrogate without its pair has no UTF-8: the run stops rather than take another name.
TEST(ProgramArguments, RefuseAnArgumentThatIsNotValidUtf16) {
  std::wstring args[] = {L"kelvoran-pack.exe", L"-o", L"out", L"a\xD800.jww", L"b\xDC00.jww"};
  wchar_t* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data()};
  ProgramArguments arguments(5, argv);
  EXPECT_EQ(arguments.Error(), "argument 3 holds a character that is not valid UTF-16");
  // The program's own path is not used: it may be anything.
  std::wstring odd = L"C:\\\xDBFF\\kelvoran-pack.exe";
  wchar_t* own[] = {odd.data(), args[2].data()};
  EXPECT_EQ(ProgramArguments(2, own).Error(), "");
}

#else

// The names as the disk holds them, whatever their bytes.
TEST(ProgramArguments, TakeTheBytesAsGiven) {
  std::string args[] = {"kelvoran-pack", "-o", "\x8F\x6F\x97\xCD", "\xFF.jww"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
  ProgramArguments arguments(4, argv);
  EXPECT_EQ(arguments.Error(), "");
  EXPECT_EQ(Taken(arguments), (std::vector<std::string>(std::begin(args), std::end(args))));
}

#endif

}  // namespace
}  // namespace kelvoran::cli
