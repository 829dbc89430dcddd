#include "util/mapping_cut_guard.h"

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include "scratch_folder.h"
#include "util/file_io.h"

namespace kelvoran {
namespace {

// The guard watches nothing on Windows because nothing is mapped there: the seam refuses,
// and the program that owns the drawing can cut it short or save over it while it is read.
TEST(MappingCutGuard, NothingIsMappedAndAFileBeingReadCanBeCutShort) {
  testing::ScratchFolder s;
  FileSystem& fs = SystemFileSystem();
  const std::string path = s / "read.jww";
  ASSERT_TRUE(WriteWholeFile(path, std::string(3 * 4096, 'x'), fs));
  FileHandle file(fs.OpenForReading(path, Links::Follow), fs);
  ASSERT_TRUE(file.open());
  errno = 0;
  EXPECT_EQ(fs.MapReadOnly(file.get(), 3 * 4096), nullptr);
  EXPECT_EQ(errno, ENODEV);

  // Another program, as the drawing's owner may: reading, writing and deleting are shared.
  HANDLE writer = CreateFileW(testing::Wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  LARGE_INTEGER one_page;
  one_page.QuadPart = 4096;
  EXPECT_TRUE(SetFilePointerEx(writer, one_page, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(writer)) << GetLastError();
  CloseHandle(writer);
  FileInfo info;
  ASSERT_TRUE(fs.InfoOf(file.get(), info));
  EXPECT_EQ(info.Size, 4096u);
}

}  // namespace
}  // namespace kelvoran

#else

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvoran {
namespace {

// A file of three pages of 'x', mapped read-only. Its name goes at once (the death tests'
// children never reach a destructor); the descriptor still cuts it.
class MappedFile {
 public:
  MappedFile() {
    char name[] = "/tmp/kelvoran-cut-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::string bytes(3 * page_, 'x');
    if (fd_ < 0 || ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "cannot make " << path_;
    map_ = static_cast<const char*>(::mmap(nullptr, Size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0));
    if (map_ == MAP_FAILED) ADD_FAILURE() << "cannot map " << path_;
    ::unlink(path_.c_str());
  }
  ~MappedFile() {
    ::munmap(const_cast<char*>(map_), Size());
    ::close(fd_);
  }
  size_t Size() const { return 3 * page_; }
  size_t Page() const { return page_; }
  const char* Map() const { return map_; }
  void CutToOnePage() { ASSERT_EQ(::ftruncate(fd_, static_cast<off_t>(page_)), 0); }

 private:
  int fd_ = -1;
  std::string path_;
  size_t page_ = 0;
  const char* map_ = nullptr;
};

// Reads every byte, so that nothing the compiler keeps in registers stands for a read.
size_t CountOf(const char* bytes, size_t n, char c) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += static_cast<const volatile char*>(bytes)[i] == c;
  return count;
}

TEST(MappingCutGuard, ReadsPastACutReadZerosAndTellTheWatcherOnly) {
  MappedFile cut, whole;
  MappingCutGuard cut_guard, whole_guard;
  ASSERT_TRUE(cut_guard.Watch(cut.Map(), cut.Size()));
  ASSERT_TRUE(whole_guard.Watch(whole.Map(), whole.Size()));
  EXPECT_EQ(CountOf(cut.Map(), cut.Size(), 'x'), cut.Size());
  EXPECT_FALSE(cut_guard.Cut());

  cut.CutToOnePage();
  EXPECT_EQ(CountOf(cut.Map(), cut.Size(), 'x'), cut.Page());  // the first page is still the file's
  EXPECT_EQ(CountOf(cut.Map(), cut.Size(), '\0'), 2 * cut.Page());
  EXPECT_TRUE(cut_guard.Cut());
  EXPECT_EQ(CountOf(whole.Map(), whole.Size(), 'x'), whole.Size());
  EXPECT_FALSE(whole_guard.Cut());

  // A slot let go is taken again with its flag cleared.
  cut_guard.Release();
  EXPECT_FALSE(cut_guard.Cut());
  MappedFile next;
  MappingCutGuard next_guard;
  ASSERT_TRUE(next_guard.Watch(next.Map(), next.Size()));
  EXPECT_FALSE(next_guard.Cut());
}

TEST(MappingCutGuard, TooManyWatchesAtOnceAreRefusedNotOverwritten) {
  MappedFile file;
  std::vector<std::unique_ptr<MappingCutGuard>> guards;
  for (int i = 0; i < 1000; ++i) {
    auto guard = std::make_unique<MappingCutGuard>();
    if (!guard->Watch(file.Map(), file.Size())) break;
    guards.push_back(std::move(guard));
  }
  EXPECT_GE(guards.size(), 16u);
  EXPECT_LT(guards.size(), 1000u);
  guards.pop_back();
  MappingCutGuard again;
  EXPECT_TRUE(again.Watch(file.Map(), file.Size()));
}

// A fault in a mapping nobody watches, and a SIGBUS some process sends, end the process
// as they would without the guard.
TEST(MappingCutGuardDeathTest, OtherBusErrorsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MappedFile watched;
        MappedFile other;
        MappingCutGuard guard;
        if (!guard.Watch(watched.Map(), watched.Size())) ::abort();
        other.CutToOnePage();
        CountOf(other.Map(), other.Size(), 'x');
        ::_exit(0);
      },
      "");
  EXPECT_DEATH(
      {
        MappedFile watched;
        MappingCutGuard guard;
        if (!guard.Watch(watched.Map(), watched.Size())) ::abort();
        ::raise(SIGBUS);
        ::_exit(0);
      },
      "");
}

}  // namespace
}  // namespace kelvoran

#endif  // _WIN32
