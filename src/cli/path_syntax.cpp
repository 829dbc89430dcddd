#include "cli/path_syntax.h"

#include <climits>
#include <string_view>
#include <vector>

#include "util/text.h"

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

// A path taken apart: what it starts from (a drive, a root, a share's "\\", or nothing for
// a path from the current folder) and its names.
struct PathNames {
  std::string Start;
  std::vector<std::string> Names;
};

// A Windows path in the "\\?\" form as the same path without it ("\\?\C:\x" is "C:\x",
// "\\?\UNC\srv\share" is "\\srv\share"), so that either spelling of a folder places the
// other's files.
std::string WithoutVerbatimPrefix(const std::string& path) {
  if (path.size() < 4 || path.compare(0, 4, "\\\\?\\") != 0) return path;
  if (path.size() >= 8 && (path.compare(4, 3, "UNC") == 0 || path.compare(4, 3, "unc") == 0) &&
      (path[7] == '\\' || path[7] == '/'))
    return "\\\\" + path.substr(8);
  return path.substr(4);
}

PathNames NamesOf(const std::string& spelt, PathSyntax syntax) {
  const std::string path = syntax == PathSyntax::Windows ? WithoutVerbatimPrefix(spelt) : spelt;
  PathNames p;
  size_t i = 0;
  if (syntax == PathSyntax::Windows && HasDrive(path)) {
    p.Start = {static_cast<char>(path[0] & ~0x20), ':'};  // c: is C:
    i = 2;
  }
  if (i < path.size() && IsSeparator(path[i], syntax)) {
    // On Windows "\\server\share" starts elsewhere than "\share"; POSIX takes "//" as "/".
    const bool share = syntax == PathSyntax::Windows && i == 0 && path.size() > 1 && IsSeparator(path[1], syntax);
    p.Start += share ? "//" : "/";
  }
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i], syntax)) ++i;
    const size_t start = i;
    while (i < path.size() && !IsSeparator(path[i], syntax)) ++i;
    if (i > start) p.Names.push_back(path.substr(start, i - start));
  }
  return p;
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

bool IsSeparator(char c, PathSyntax syntax) { return c == '/' || (c == '\\' && syntax == PathSyntax::Windows); }

std::string WithoutTrailingSeparators(std::string path, PathSyntax syntax) {
  const size_t root = syntax == PathSyntax::Windows && HasDrive(path) ? 3 : 1;
  while (path.size() > root && IsSeparator(path.back(), syntax)) path.pop_back();
  return path;
}

std::string WithOneSeparator(std::string path, PathSyntax syntax) {
  if (syntax == PathSyntax::Windows)
    for (char& c : path)
      if (c == '/') c = '\\';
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

bool PlaceBelow(const std::string& base, const std::string& path, PathSyntax syntax, std::string& relative,
                std::string& reason) {
  const PathNames b = NamesOf(base, syntax), p = NamesOf(path, syntax);
  // Windows finds a name in any case (its disks and shares compare names without case), so
  // "C:\Plans\x.jww" is below "c:\plans" as the system sees them.
  auto same = [&](std::string_view x, std::string_view y) {
    return x == y || (syntax == PathSyntax::Windows && FoldedName(x) == FoldedName(y));
  };
  bool below = b.Start == p.Start && b.Names.size() <= p.Names.size();
  for (size_t i = 0; below && i < b.Names.size(); ++i) below = same(b.Names[i], p.Names[i]);
  const size_t first = below ? b.Names.size() : 0;
  for (size_t i = first; i < p.Names.size(); ++i) {
    if (IsDotName(p.Names[i])) {
      reason = "a . or .. in the path: only paths spelt without them are placed below the folder of --relative-to";
      return false;
    }
  }
  if (!below) {
    reason = "not below the folder of --relative-to, " + base;
    return false;
  }
  relative.clear();
  for (size_t i = first; i < p.Names.size(); ++i) {
    if (!relative.empty()) relative += syntax == PathSyntax::Windows ? '\\' : '/';
    relative += p.Names[i];
  }
  return true;
}

}  // namespace kelvoran::cli
