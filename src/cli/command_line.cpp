#include "cli/command_line.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#endif

namespace kelvoran::cli {

#ifdef _WIN32

// A file name on Windows may hold a UTF-16 surrogate without its pair; it has no UTF-8, and
// a replacement character would name another file, perhaps one that exists. The program's
// own path (argument 0) is not used and may stay empty.
ProgramArguments::ProgramArguments(int argc, wchar_t** argv) {
  texts_.resize(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const int wide = static_cast<int>(std::wcslen(argv[i]));
    if (wide == 0) continue;
    const int size =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0 && i == 0) continue;
    if (size <= 0) {
      error_ = "argument " + std::to_string(i) + " holds a character that is not valid UTF-16";
      texts_.clear();
      return;
    }
    texts_[i].resize(static_cast<size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], wide, texts_[i].data(), size, nullptr,
                          nullptr);
  }
  for (const std::string& text : texts_) values_.push_back(text.c_str());
}

#else

ProgramArguments::ProgramArguments(int argc, char** argv) : values_(argv, argv + argc) {}

#endif

}  // namespace kelvoran::cli
