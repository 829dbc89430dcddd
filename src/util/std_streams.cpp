#include "util/std_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace kelvoran {

#ifdef _WIN32

namespace {

bool IsOpen(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

}  // namespace

// Windows has the hazard twice. A standard handle the program was started without (a
// window program, or a parent that named handles it did not pass on) holds no handle or a
// stale number, which a file opened later may be given: whatever is then written to the
// standard handle lands in that file. And the C library's descriptors 0 to 2 are free
// then, so the next descriptor made (a report's stream) would be taken for stdout. Both
// are filled with NUL, which swallows what is written and reads as empty.
bool OpenClosedStandardStreams() {
  const DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD which : kStandard) {
    if (IsOpen(GetStdHandle(which))) continue;
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return false;
    if (!SetStdHandle(which, nul)) {
      CloseHandle(nul);
      return false;
    }
  }
  // The library hands out the lowest free descriptor: NUL until one above 2 comes back
  // fills every free one of 0 to 2, without asking the library about a descriptor it may
  // take for a bad argument.
  for (;;) {
    const int fd = ::_open("NUL", _O_RDWR | _O_BINARY);
    if (fd < 0) return false;
    if (fd > 2) {
      ::_close(fd);
      return true;
    }
  }
}

#else

bool OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open() hands back fd itself; the standard
    // streams stay open across exec, unlike the program's own files.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

#endif  // _WIN32

}  // namespace kelvoran
