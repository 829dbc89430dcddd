#include "cli/path_syntax.h"

#include <climits>

namespace kelvoran::cli {

namespace {

bool HasDrive(const std::string& path) {
  const char c = path.size() >= 2 ? path[0] : '\0';
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

#ifdef _WIN32
constexpr size_t kPosixPathMax = 4096;  // the POSIX rules under test on Windows
#else
constexpr size_t kPosixPathMax = PATH_MAX;
#endif

// 32,767 units with the terminating zero, less "\\?\UNC\" in the place of "\\".
constexpr size_t kWindowsPathMax = 32767 - 1 - 6;

size_t Utf16Units(const std::string& utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;  // a character past the BMP takes two
  }
  return units;
}

}  // namespace

bool IsSeparator(char c, PathSyntax syntax) { return c == '/' || (c == '\\' && syntax == PathSyntax::Windows); }

std::string WithoutTrailingSeparators(std::string path, PathSyntax syntax) {
  const size_t root = syntax == PathSyntax::Windows && HasDrive(path) ? 3 : 1;
  while (path.size() > root && IsSeparator(path.back(), syntax)) path.pop_back();
  return path;
}

bool FitsTheSystem(const std::string& path, PathSyntax syntax) {
  return syntax == PathSyntax::Posix ? path.size() < kPosixPathMax : Utf16Units(path) <= kWindowsPathMax;
}

std::string LastName(const std::string& path, PathSyntax syntax) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1], syntax)) --start;
  if (start == 0 && syntax == PathSyntax::Windows && HasDrive(path)) start = 2;
  return start == 0 ? path : path.substr(start);
}

}  // namespace kelvoran::cli
