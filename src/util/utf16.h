#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace kelvoran {

// Text is UTF-8 everywhere inside the program; the Windows calls take and give UTF-16.
// These two are the only crossing between them, so every caller meets the same rules.

// UTF-8 to UTF-16. Text that is not UTF-8 fails with EINVAL: a replacement character would
// name another file, perhaps one that exists.
bool Utf8ToUtf16(std::string_view text, std::wstring& wide);

// What becomes of half of a surrogate pair, which NTFS and the command line take as any
// other 16-bit unit but which has no UTF-8 form.
enum class LoneSurrogate {
  Refuse,   // fails with EILSEQ
  Replace,  // U+FFFD, for a name only shown or tried, whose failure then names it
};

// UTF-16 to UTF-8.
bool Utf16ToUtf8(std::wstring_view wide, std::string& text, LoneSurrogate lone = LoneSurrogate::Refuse);

}  // namespace kelvoran

#endif  // _WIN32
