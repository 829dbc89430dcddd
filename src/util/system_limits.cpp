#include "util/system_limits.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

namespace kelvoran {

#ifdef _WIN32

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return kNoLimit;
  return status.ullTotalPhys;
}

// The user address space binds only where it is smaller than the memory there is: a 32-bit
// process. A 64-bit process has 128 TB of it.
uint64_t AddressSpaceLimit() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status) || status.ullTotalVirtual >= status.ullTotalPhys) return kNoLimit;
  return status.ullTotalVirtual;
}

// The files are HANDLEs that the file system seam opens with CreateFileW, not C runtime
// descriptors; the system gives a process up to about sixteen million of them, bounded
// only by kernel memory. The figure the POSIX side uses for "no limit" is far beyond what
// a batch keeps open.
uint64_t OpenFileLimit() { return uint64_t{1} << 20; }

void LimitMallocArenas() {}

#else

uint64_t PhysicalMemory() {
  return static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

uint64_t AddressSpaceLimit() {
  struct rlimit rl;
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) return rl.rlim_cur;
  return kNoLimit;
}

// The soft limit is raised to the hard one first, as servers do: 1,024 is a default of the
// system, not a choice of the user's, and each worker of a batch holds a group of outputs
// open.
uint64_t OpenFileLimit() {
  struct rlimit rl;
  uint64_t descriptors = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
    if (rl.rlim_cur < rl.rlim_max) {
      struct rlimit raised = rl;
      raised.rlim_cur = rl.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    descriptors = rl.rlim_cur == RLIM_INFINITY ? uint64_t{1} << 20 : rl.rlim_cur;
  }
  return descriptors;
}

void LimitMallocArenas() {
#ifdef __GLIBC__
  ::mallopt(M_ARENA_MAX, 2);
#endif
}

#endif

}  // namespace kelvoran
