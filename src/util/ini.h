#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran {

// Single-key access to a Windows-style INI file: "[Section]" lines, "key=value" lines,
// sections and keys matched without regard to ASCII case, every other line kept as it is.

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
