#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran {

// Single-key access to a Windows-style INI file: "[Section]" lines, "key=value" lines,
// sections and keys matched without regard to ASCII case, every other line kept as it is.

// A whole INI file in memory: read once, any number of keys read or set, written once.
// Lines that are no key of interest (comments, blank lines, foreign sections and keys)
// come back byte for byte, each with the line ending it had.
class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(ByteView content);

  // The whole value; the flag is false for a missing section or key and an empty value.
  std::pair<bool, ByteString> Read(ByteView section, ByteView key) const;
  // Replaces the value in place, or appends a new key at the end of its section and a new
  // section at the end of the file. New lines end as the file's first line does ("\r\n"
  // in a new file), so setting keys one by one here gives the bytes that as many
  // IniWriteString calls would.
  void Write(ByteView section, ByteView key, ByteView value);
  ByteString Content() const;

 private:
  struct Line {
    ByteString Text;    // without its line ending
    ByteString Ending;  // "\r\n", "\n" or empty for a last line without one
  };
  std::vector<Line> lines_;
};

// The file at path; an absent file gives an empty one. False when the file is there but
// cannot be read: writing over it would lose what it holds.
bool LoadIniFile(const std::string& path, IniFile& ini, FileSystem& fs);
// Replaces the file at path as a whole: a temporary file in its folder, flushed and
// renamed over it, so a reader (or another writer) sees the old file or the new one,
// never a mixture or a part.
bool SaveIniFile(const std::string& path, const IniFile& ini, FileSystem& fs);

// At most buffer_size - 1 bytes of the value arrive. The flag is true exactly when at
// least one byte was read: a missing file, section or key and an empty value give false.
std::pair<bool, ByteString> IniReadString(ByteView section, ByteView key, int32_t buffer_size,
                                          const std::string& path, FileSystem& fs);

// Replaces the value in place, appends a new key at the end of its section and a new
// section at the end of the file. The file is replaced as a whole, so a write that fails
// part-way leaves the previous settings file intact. Every file call goes through fs.
bool IniWriteString(ByteView section, ByteView key, ByteView value, const std::string& path,
                    FileSystem& fs);

}  // namespace kelvoran
