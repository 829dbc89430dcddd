/*
 * Converts text between UTF-8 and UTF-16 in two passes: one call measures, a second fills a string
 * of that size. Both directions empty the output first, so a false return leaves it empty, with
 * errno set through Fail.
 */
#ifdef _WIN32

#include "util/utf16.h"

#include <windows.h>

#include <cerrno>
#include <climits>

namespace kelvoran {

namespace {

bool Fail(int error) {
  errno = error;
  return false;
}

}  // namespace

// errno is left as it was on success: the seam converts names in the middle of calls whose
// callers read errno after a failure.
bool Utf8ToUtf16(std::string_view text, std::wstring& wide) {
  wide.clear();
  // The system call reports a zero length as an error, so empty text must succeed here.
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return Fail(EINVAL);
  const int size = static_cast<int>(text.size());
  // The size is explicit, so no terminator is counted: the two bytes C3 A9 give a length of 1.
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return Fail(EINVAL);
  wide.resize(static_cast<size_t>(length));
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) != length) {
    wide.clear();
    return Fail(EINVAL);
  }
  return true;
}

bool Utf16ToUtf8(std::wstring_view wide, std::string& text, LoneSurrogate lone) {
  text.clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX) return Fail(EINVAL);
  const int n = static_cast<int>(wide.size());
  // Without the flag, half a pair becomes U+FFFD, three bytes in the measured length.
  const DWORD flags = lone == LoneSurrogate::Refuse ? WC_ERR_INVALID_CHARS : 0;
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return Fail(EILSEQ);
  text.resize(static_cast<size_t>(length));
  if (::WideCharToMultiByte(CP_UTF8, flags, wide.data(), n, text.data(), length, nullptr, nullptr) != length) {
    text.clear();
    return Fail(EILSEQ);
  }
  return true;
}

}  // namespace kelvoran

#endif  // _WIN32
