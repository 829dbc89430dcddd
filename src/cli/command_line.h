#pragma once

#include <string>
#include <vector>

namespace kelvoran::cli {

// The program's arguments as the options take them: UTF-8, or on POSIX systems the bytes
// as given, which are the names as the disk holds them.
class ProgramArguments {
 public:
#ifdef _WIN32
  // wmain's: Windows holds the command line in UTF-16, and main's char arguments would
  // have lost every character outside the ANSI code page.
  ProgramArguments(int argc, wchar_t** argv);
#else
  ProgramArguments(int argc, char** argv);
#endif

  int Count() const { return static_cast<int>(values_.size()); }
  const char* const* Values() const { return values_.data(); }
  // Why the arguments cannot be taken; empty when they can.
  const std::string& Error() const { return error_; }

 private:
  std::vector<std::string> texts_;  // the converted ones
  std::vector<const char*> values_;
  std::string error_;
};

}  // namespace kelvoran::cli
