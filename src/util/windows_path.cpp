#include "util/windows_path.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "util/file_io.h"

namespace kelvoran {

namespace {

bool Fails(int error) {
  errno = error;
  return false;
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The names of a path, in order, without the empty ones repeated separators make.
std::vector<std::string_view> NamesOf(std::string_view path) {
  std::vector<std::string_view> names;
  for (size_t i = 0; i < path.size();) {
    while (i < path.size() && IsSlash(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsSlash(path[i])) ++i;
    if (i > start) names.push_back(path.substr(start, i - start));
  }
  return names;
}

// A path read as far as its root: the root in the "\\?\" form without a separator at its
// end ("\\?\C:", "\\?\UNC\server\share"), and the names below it as written.
struct Absolute {
  std::string Root;
  std::vector<std::string> Names;
  bool Verbatim = false;  // given in the "\\?\" or "\\.\" form: the user's exact names
  bool Share = false;     // a share, whose names the server reads
};

void Append(Absolute& to, const std::vector<std::string_view>& names) {
  for (const std::string_view name : names) {
    if (name == ".") continue;
    if (name == "..") {
      if (!to.Names.empty()) to.Names.pop_back();
      continue;
    }
    to.Names.emplace_back(name);
  }
}

// The root and the names of a path that starts at a root (rooted set); rooted false for one
// that does not. False, with errno set, for a root without a name.
bool ReadRooted(std::string_view path, Absolute& out, bool& rooted) {
  out = Absolute();
  rooted = true;
  const bool two = path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1]);
  if (two && path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSlash(path[3])) {
    // "\\?\C:\x", "\\?\UNC\server\share\x", "\\?\Volume{...}\x", "\\.\C:\x": the kernel's
    // own namespace, which both prefixes reach.
    std::vector<std::string_view> names = NamesOf(path.substr(4));
    if (names.empty()) return Fails(EINVAL);
    size_t root_names = 1;
    out.Root = "\\\\?\\";
    if (SameLetters(names[0], "UNC")) {
      root_names = std::min<size_t>(names.size(), 3);
      out.Share = true;
    }
    for (size_t i = 0; i < root_names; ++i) out.Root += (i ? "\\" : "") + std::string(names[i]);
    out.Verbatim = true;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(root_names));
    Append(out, names);
    return true;
  }
  if (two) {
    // "\\server\share\x": the server and the share are the root, which ".." never leaves.
    std::vector<std::string_view> names = NamesOf(path);
    if (names.empty()) return Fails(EINVAL);
    const size_t root_names = std::min<size_t>(names.size(), 2);
    out.Root = "\\\\?\\UNC";
    for (size_t i = 0; i < root_names; ++i) out.Root += "\\" + std::string(names[i]);
    out.Share = true;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(root_names));
    Append(out, names);
    return true;
  }
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSlash(path[2])) {
    out.Root = std::string("\\\\?\\") + path[0] + ':';
    Append(out, NamesOf(path.substr(3)));
    return true;
  }
  rooted = false;
  return true;
}

// The part of a name Windows compares with the device names: up to a dot or a colon,
// without the spaces before it.
std::string_view DeviceStem(std::string_view name) {
  size_t end = 0;
  while (end < name.size() && name[end] != '.' && name[end] != ':') ++end;
  while (end > 0 && name[end - 1] == ' ') --end;
  return name.substr(0, end);
}

}  // namespace

bool IsWindowsDeviceName(std::string_view name) {
  const std::string_view stem = DeviceStem(name);
  if (stem.size() == 3)
    return SameLetters(stem, "CON") || SameLetters(stem, "PRN") || SameLetters(stem, "AUX") ||
           SameLetters(stem, "NUL");
  const bool numbered = SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT");
  if (!numbered) return false;
  if (stem.size() == 4) return stem[3] >= '1' && stem[3] <= '9';
  // The superscript digits ¹ ² ³ (U+00B9, U+00B2, U+00B3), which Windows counts as digits.
  return stem.size() == 5 && stem[3] == '\xC2' && (stem[4] == '\xB9' || stem[4] == '\xB2' || stem[4] == '\xB3');
}

bool VerbatimWindowsPath(const std::string& path, const CurrentFolderOf& current, std::string& full,
                         bool& device) {
  if (path.empty()) return Fails(ENOENT);
  device = false;
  Absolute read;
  bool rooted = false;
  if (!ReadRooted(path, read, rooted)) return false;
  if (!rooted) {
    // From a current folder: the drive's own for "C:x"; the process's for "x", and its
    // root for "\x".
    const bool drive = path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
    std::string base;
    if (!current(drive ? Upper(path[0]) : '\0', base)) return false;
    if (!ReadRooted(base, read, rooted)) return false;
    if (!rooted) return Fails(EINVAL);
    if (!drive && IsSlash(path[0])) read.Names.clear();
    // The names of a current folder are the system's own, not the user's to keep, and a
    // device name given from it is the device even where that folder is on a share.
    read.Verbatim = read.Share = false;
    Append(read, NamesOf(std::string_view(path).substr(drive ? 2 : 0)));
  }
  // A separator at the end asks for a folder: "plan.jww\" opens no file, "NUL\" no device.
  const bool folder = IsSlash(path.back()) && !read.Names.empty();
  if (!read.Verbatim && !read.Share && !folder && !read.Names.empty() && IsWindowsDeviceName(read.Names.back())) {
    full = "\\\\.\\" + std::string(DeviceStem(read.Names.back()));
    device = true;
    return true;
  }
  full = read.Root;
  for (const std::string& name : read.Names) full += "\\" + name;
  // "\\?\C:" alone is the volume, not its root folder.
  if (read.Names.empty() || folder) full += '\\';
  return true;
}

std::string NameThisSystemCannotOpen(std::string_view name) {
#ifdef _WIN32
  if (name.empty() || name == "." || name == "..") return {};
  if (name.back() == '.' || name.back() == ' ')
    return "the name " + std::string(name) + " ends in a dot or a space, which Windows programs cannot open";
  if (IsWindowsDeviceName(name))
    return "the name " + std::string(name) + " is a device's on Windows (as NUL, CON, COM1 and LPT1 are), not a file's";
  return {};
#else
  (void)name;
  return {};
#endif
}

std::string PathThisSystemCannotOpen(std::string_view path) {
  for (size_t i = 0; i < path.size();) {
    while (i < path.size() && IsPathSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsPathSeparator(path[i])) ++i;
    std::string problem = NameThisSystemCannotOpen(path.substr(start, i - start));
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace kelvoran
