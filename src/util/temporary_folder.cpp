#include "util/temporary_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace kelvoran {

#ifdef _WIN32

// A name that is not valid UTF-16 keeps a replacement character: a folder that then does
// not exist fails the files that need it with its name.
std::string TemporaryFolder() {
  wchar_t wide[MAX_PATH + 1];
  DWORD length = ::GetTempPathW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH) return "C:/Windows/Temp";
  while (length > 3 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/')) --length;  // "C:\" stays
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string folder(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), folder.data(), size, nullptr, nullptr);
  return folder;
}

#else

std::string TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

#endif

}  // namespace kelvoran
