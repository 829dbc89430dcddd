#pragma once

#include <cstdio>

namespace kelvoran::cli {

// Whether stream writes to a terminal that the progress line can be drawn on. On Windows
// that is a console taking escape sequences; the NUL device, which the C runtime also
// calls a terminal, is none.
bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal that stream writes to; 0 when it is not known.
int TerminalColumns(std::FILE* stream);

// Lets a "\n" written to stream reach the file as it is: the C runtime of Windows turns it
// into "\r\n" in text mode, and the report is one format on both systems. Call it before
// anything is written to stream. Nothing on POSIX systems.
void WriteLineFeedsAsTheyAre(std::FILE* stream);

// For the life of the program, on Windows: the console reads and shows UTF-8, so that the
// names of drawings show as they are, and takes the escape sequences of the progress line.
// Both are put back as they were when it goes, for the console outlives the program.
// Nothing on POSIX systems, whose terminals say what they take through the locale.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
#ifdef _WIN32
  unsigned input_page_ = 0, output_page_ = 0;  // 0: there was no console
  struct Mode {
    void* Console;
    unsigned long Before;
  };
  Mode modes_[2] = {};
  int changed_ = 0;
#endif
};

}  // namespace kelvoran::cli
