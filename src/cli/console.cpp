#include "cli/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <initializer_list>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kelvoran::cli {

#ifdef _WIN32

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  if (fd < 0 || !::_isatty(fd)) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  HANDLE console = ConsoleOf(stream);
  return console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The visible window, not the buffer behind it, which is often far wider.
int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE console = ConsoleOf(stream);
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteLineFeedsAsTheyAre(std::FILE* stream) { ::_setmode(::_fileno(stream), _O_BINARY); }

ConsoleSession::ConsoleSession() : input_page_(::GetConsoleCP()), output_page_(::GetConsoleOutputCP()) {
  if (input_page_ != 0) ::SetConsoleCP(CP_UTF8);
  if (output_page_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  // Consoles before Windows 10 refuse the mode; IsTerminal then says no and no progress
  // line is drawn.
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE console = ::GetStdHandle(which);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || console == nullptr || !::GetConsoleMode(console, &mode) ||
        (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
      continue;
    if (::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
      modes_[changed_++] = {console, mode};
  }
}

// Standard output and error may share one console: the modes go back in the reverse order.
ConsoleSession::~ConsoleSession() {
  while (changed_ > 0) {
    const Mode& m = modes_[--changed_];
    ::SetConsoleMode(m.Console, m.Before);
  }
  if (output_page_ != 0) ::SetConsoleOutputCP(output_page_);
  if (input_page_ != 0) ::SetConsoleCP(input_page_);
}

#else

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)); }

int TerminalColumns(std::FILE* stream) {
  winsize size = {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteLineFeedsAsTheyAre(std::FILE*) {}

ConsoleSession::ConsoleSession() {}
ConsoleSession::~ConsoleSession() {}

#endif

}  // namespace kelvoran::cli
