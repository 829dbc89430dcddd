#include "cli/path_syntax.h"

namespace kelvoran::cli {

namespace {

bool HasDrive(const std::string& path) {
  const char c = path.size() >= 2 ? path[0] : '\0';
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

}  // namespace

bool IsSeparator(char c, PathSyntax syntax) { return c == '/' || (c == '\\' && syntax == PathSyntax::Windows); }

std::string WithoutTrailingSeparators(std::string path, PathSyntax syntax) {
  const size_t root = syntax == PathSyntax::Windows && HasDrive(path) ? 3 : 1;
  while (path.size() > root && IsSeparator(path.back(), syntax)) path.pop_back();
  return path;
}

std::string LastName(const std::string& path, PathSyntax syntax) {
  size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1], syntax)) --start;
  if (start == 0 && syntax == PathSyntax::Windows && HasDrive(path)) start = 2;
  return start == 0 ? path : path.substr(start);
}

}  // namespace kelvoran::cli
