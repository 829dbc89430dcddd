#include "cli/command_line.h"

#ifdef _WIN32
#include "util/utf16.h"
#endif

namespace kelvoran::cli {

#ifdef _WIN32

// A file name on Windows may hold a UTF-16 surrogate without its pair; it has no UTF-8, and
// a replacement character would name another file, perhaps one that exists. The program's
// own path (argument 0) is not used and may stay empty.
ProgramArguments::ProgramArguments(int argc, wchar_t** argv) {
  texts_.resize(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    if (Utf16ToUtf8(argv[i], texts_[i]) || i == 0) continue;
    error_ = "argument " + std::to_string(i) + " holds a character that is not valid UTF-16";
    texts_.clear();
    return;
  }
  for (const std::string& text : texts_) values_.push_back(text.c_str());
}

#else

ProgramArguments::ProgramArguments(int argc, char** argv) : values_(argv, argv + argc) {}

#endif

}  // namespace kelvoran::cli
