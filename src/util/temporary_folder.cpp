#include "util/temporary_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "util/utf16.h"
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
  std::string folder;
  Utf16ToUtf8({wide, length}, folder, LoneSurrogate::Replace);
  return folder;
}

#else

std::string TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

#endif

}  // namespace kelvoran
