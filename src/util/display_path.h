#pragma once

#include <string>
#include <string_view>

namespace kelvoran {

// A path as a person reads it, in UTF-8; the path itself is never changed and every file
// operation keeps its bytes. Names are bytes: most are UTF-8, but folders copied from
// Windows keep their Shift-JIS (code page 932) names, and one path often holds both, a
// CP932 folder below UTF-8 ones or the other way round. Each name between separators is
// therefore decoded on its own: UTF-8 stays as it is, else the name's CP932 is decoded,
// and a name that is neither is decoded as far as CP932 goes, each byte that begins no
// character shown as U+FFFD. The result is always valid UTF-8; separators stay as they are.
// Names are cut at '/' only: a '\' may be the second byte of a CP932 character.
std::string DisplayPath(std::string_view path);

// Shift-JIS (code page 932) text as a person reads it, in UTF-8: every byte that begins no
// character shown as U+FFFD (only ASCII kept when the system has no CP932 converter).
std::string DisplayCp932(std::string_view bytes);

}  // namespace kelvoran
