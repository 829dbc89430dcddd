#pragma once

#include <string>
#include <vector>

#include "util/file_system.h"

namespace kelvoran::cli {

// Reads the names listed in the file at path ("-": standard input), each ended by a line
// feed or, with null_separated, by a NUL byte; the last one may lack its end. A UTF-8
// byte-order mark at the start is left out. On POSIX systems names are kept byte for byte
// (a carriage return stays part of a name); on Windows a line may end in "\r\n" and a
// name must be UTF-8 (SplitListNames). Empty names are passed over. False with the reason
// when the list cannot be read or a name is refused.
bool ReadFileList(const std::string& path, bool null_separated, std::vector<std::string>& names,
                  std::string& error, FileSystem& fs);

}  // namespace kelvoran::cli
