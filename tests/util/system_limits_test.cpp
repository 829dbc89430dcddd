/*
 * Checks the reported figures for physical memory, address space and open files against the
 * machine the tests run on. On POSIX systems the two limit tests change the process's own limits,
 * so each hands its body to a forked child. The child's exit status carries back a single pass or
 * fail, which the parent checks.
 */
#include "util/system_limits.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>

namespace kelvoran {
namespace {

TEST(SystemLimits, PhysicalMemoryIsAPlausibleMachine) {
  EXPECT_GE(PhysicalMemory(), uint64_t{256} << 20);
  EXPECT_LT(PhysicalMemory(), uint64_t{1} << 50);
}

#ifdef _WIN32

// The 128 TB of a 64-bit process's address space is no limit worth naming in a reason.
TEST(SystemLimits, A64BitProcessHasNoAddressSpaceLimit) { EXPECT_EQ(AddressSpaceLimit(), kNoLimit); }

TEST(SystemLimits, OpenFilesAreNotTheLimit) { EXPECT_GE(OpenFileLimit(), uint64_t{1} << 16); }

#else

// Runs body in a child process, whose limits may be changed without touching the test's.
void InChild(const std::function<bool()>& body) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // _exit skips the exit handlers and stdio buffers copied from the parent, so no test output is
  // written twice.
  if (pid == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SystemLimits, AddressSpaceLimitIsTheSoftRlimit) {
  InChild([] {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_AS, &rl) != 0) return false;
    const bool unlimited = AddressSpaceLimit() == kNoLimit;
    if (unlimited != (rl.rlim_cur == RLIM_INFINITY)) return false;
    rl.rlim_cur = rlim_t{3} << 30;
    // A soft limit above the hard one makes setrlimit fail, so 3 GB gives way to a smaller hard
    // limit.
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < rl.rlim_cur) rl.rlim_cur = rl.rlim_max;
    return ::setrlimit(RLIMIT_AS, &rl) == 0 && AddressSpaceLimit() == rl.rlim_cur;
  });
}

TEST(SystemLimits, OpenFileLimitRaisesTheSoftLimitToTheHardOne) {
  InChild([] {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_max < 64) return false;
    rl.rlim_cur = 32;
    if (::setrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
    const uint64_t figure = OpenFileLimit();
    // The limits are read again because the call must change them: with a hard limit of 4096, the
    // soft one goes from 32 to 4096.
    struct rlimit now;
    return ::getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur == rl.rlim_max &&
           figure == (rl.rlim_max == RLIM_INFINITY ? uint64_t{1} << 20 : rl.rlim_max);
  });
}

#endif

}  // namespace
}  // namespace kelvoran
