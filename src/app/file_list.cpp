#include "app/file_list.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "app/drawing_memo.h"
#include "util/file_io.h"
#include "conversion/format_table.h"
#include "util/text.h"

namespace kelvoran {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// File names are UTF-8 on this system: upper-casing touches ASCII letters only, and no
// byte of a multi-byte sequence is one.
std::string UpperBytes(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

size_t CharLength(const std::string& s, size_t i) {
  size_t n = 1;
  if (static_cast<unsigned char>(s[i]) >= 0xC0)
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool Match(const std::string& name, size_t n, const std::string& pattern, size_t p) {
  while (p < pattern.size()) {
    if (pattern[p] == '*') {
      for (size_t rest = n;; rest += CharLength(name, rest)) {
        if (Match(name, rest, pattern, p + 1)) return true;
        if (rest >= name.size()) return false;
      }
    }
    if (n >= name.size()) return false;
    if (pattern[p] == '?') {
      n += CharLength(name, n);
    } else {
      if (Upper(pattern[p]) != Upper(name[n])) return false;
      ++n;
    }
    ++p;
  }
  return n == name.size();
}

#ifdef _WIN32

// Windows files have no owner's, group's or others' bits: the read-only attribute is the
// mark (the seam gives 0444 for it). What an access list forbids is not shown, as Explorer
// does not show it either.
bool ReadOnlyForUser(const FileInfo& st) { return (st.Permissions & 0200) == 0; }

bool ToLocalTime(time_t when, std::tm& tm) { return ::localtime_s(&tm, &when) == 0; }

#else

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  int count = ::getgroups(256, groups);
  return std::find(groups, groups + std::max(count, 0), gid) != groups + std::max(count, 0);
}

// The read-only mark: the permission bits that apply to this user (owner, group or
// others) forbid writing. The superuser's power to write anyway is not counted, so the
// mark means the same to everyone who looks at the file.
bool ReadOnlyForUser(const FileInfo& st) {
  if (st.Owner == ::geteuid()) return (st.Permissions & 0200) == 0;
  if (InGroup(st.Group)) return (st.Permissions & 0020) == 0;
  return (st.Permissions & 0002) == 0;
}

bool ToLocalTime(time_t when, std::tm& tm) { return ::localtime_r(&when, &tm) != nullptr; }

#endif

std::string LocalTime(int64_t modified_ns) {
  const time_t when = static_cast<time_t>(modified_ns / 1000000000);
  std::tm tm{};
  if (!ToLocalTime(when, tm)) return {};
  char text[32];
  size_t n = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return std::string(text, n);
}

std::vector<std::string> MatchingNames(const std::string& folder, const std::string& pattern,
                                       int& error, FileSystem& fs) {
  std::vector<FolderEntry> entries;
  errno = 0;
  error = ListFolder(folder, entries, fs) ? 0 : (errno != 0 ? errno : EIO);
  std::vector<std::string> names;
  for (FolderEntry& e : entries) {
    if (e.Name[0] == '.' || e.Type == FolderEntry::Kind::Folder) continue;
    if (MatchesPattern(e.Name, pattern)) names.push_back(std::move(e.Name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string FileTypePattern(int file_type) {
  // After "all files" and the family pattern, one entry per format in the table's order;
  // patterns match without regard to case.
  const auto formats = AllFormats();
  if (file_type == 1) return "*.jw?";
  if (file_type >= 2 && static_cast<size_t>(file_type - 2) < formats.size())
    return std::string("*") + formats[static_cast<size_t>(file_type - 2)].Extension;
  return "*.*";
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*") return true;
  return Match(name, 0, pattern, 0);
}

std::string UpperExtension(const std::string& name) { return UpperExtensionOf(name); }

std::string SortKey(const FileRow& row, int column) {
  switch (column) {
    case 0: return UpperBytes(row.Name);
    case 1: return row.Size;
    case 2: return row.Ext;
    case 3: return AsciiUpper(row.MemoShiftJis);
    case 4: return row.Time;
    default: return row.Attr;
  }
}

int SizeFieldWidth(int column_pixels, int digit_pixels) {
  return std::max(3, column_pixels / std::max(1, digit_pixels));
}

std::string PadSize(uint64_t bytes, int width) {
  std::string digits = std::to_string(bytes);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  return digits;
}

void RepadSizes(std::vector<FileRow>& rows, int width) {
  for (FileRow& row : rows) row.Size = PadSize(row.Bytes, width);
}

FileListing ListFiles(const std::string& folder, int file_type, int size_width,
                      const std::function<bool()>& escape_held, FileSystem& fs) {
  FileListing listing;
  for (const std::string& name : MatchingNames(folder, FileTypePattern(file_type), listing.Error, fs)) {
    if (escape_held()) {
      listing.Interrupted = true;
      break;
    }
    std::string path = folder + name;
    FileInfo st;
    if (!fs.Info(path, Links::Follow, st) || !st.IsFile()) continue;
    FileRow row;
    row.Name = name;
    row.Bytes = st.Size;
    row.Size = PadSize(row.Bytes, size_width);
    row.Ext = UpperExtension(name);
    row.MemoShiftJis = ReadListedMemo(path, fs);
    row.Memo = ShiftJisToUtf8(row.MemoShiftJis);
    row.Time = LocalTime(st.ModifiedNs);
    row.Attr = ReadOnlyForUser(st) ? "R " : "";
    listing.Rows.push_back(std::move(row));
  }
  return listing;
}

}  // namespace kelvoran
