#include "util/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

#ifdef _WIN32
int Dup(int fd) { return ::_dup(fd); }
int Dup2(int from, int to) { return ::_dup2(from, to); }
int CloseFd(int fd) { return ::_close(fd); }
int ReadFd(int fd, char* c) { return ::_read(fd, c, 1); }
int OpenFd(const std::string& path) { return ::_wopen(testing::Wide(path).c_str(), _O_RDONLY | _O_BINARY); }
#else
int Dup(int fd) { return ::dup(fd); }
int Dup2(int from, int to) { return ::dup2(from, to); }
int CloseFd(int fd) { return ::close(fd); }
int ReadFd(int fd, char* c) { return static_cast<int>(::read(fd, c, 1)); }
int OpenFd(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }
#endif

// The standard input, which the test runner does not use, taken away as a program may be
// started without it: afterwards it reads as empty, and a file opened next does not get
// its number.
TEST(StdStreams, AMissingStandardInputIsFilledAndNoFileTakesItsPlace) {
  testing::ScratchFolder s;
  ASSERT_TRUE(WriteWholeFile(s / "plan.jww", "a drawing", SystemFileSystem()));
  const int saved = Dup(0);
  if (saved < 0) GTEST_SKIP() << "this test runner was started without a standard input";
  ASSERT_EQ(CloseFd(0), 0);
#ifdef _WIN32
  // A number left from a parent that did not pass its handle on.
  SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7ffc)));
#endif

  const bool filled = OpenClosedStandardStreams();
  const int file = OpenFd(s / "plan.jww");
  char c = 'x';
  const int read = ReadFd(0, &c);
#ifdef _WIN32
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  SetLastError(NO_ERROR);
  const bool input_open = GetFileType(input) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  DWORD got = 1;
  const bool input_empty = ReadFile(input, &c, 1, &got, nullptr) && got == 0;
#endif
  if (file >= 0) CloseFd(file);
  Dup2(saved, 0);
  CloseFd(saved);
#ifdef _WIN32
  SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(0)));
  EXPECT_TRUE(input_open);
  EXPECT_TRUE(input_empty);
#endif

  EXPECT_TRUE(filled);
  EXPECT_GT(file, 2) << "the drawing would have been read as the standard input";
  EXPECT_EQ(read, 0) << "the standard input reads as empty";
}

}  // namespace
}  // namespace kelvoran
