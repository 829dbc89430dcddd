#pragma once

#include <string>

#include "util/byte_string.h"
#include "util/file_system.h"

namespace kelvoran {

// The drawing memo the file list shows for a file, chosen by its upper-cased extension:
// the JWW memo for ".JWW" and ".JW$", the two JWC or JWK memo lines joined by a space, and
// for backups (".BAK", ".BK?") whichever of JWC or JWW the content turns out to be.
// Control characters are removed; the result is Shift-JIS bytes, empty for other files.
ByteString ReadListedMemo(const std::string& path, FileSystem& fs);

// Shift-JIS (code page 932) to UTF-8. A byte sequence that is not a character becomes
// U+FFFD and the text goes on after it.
std::string ShiftJisToUtf8(ByteView text);

}  // namespace kelvoran
