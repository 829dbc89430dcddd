#include "util/cp932.h"

#ifdef _WIN32
#include <windows.h>

#include "util/utf16.h"
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace kelvoran {

namespace {

#ifdef _WIN32

constexpr UINT kCp932 = 932;

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Windows' table reads 0x80 as U+0080, and the tables of some versions read 0xA0 and 0xFD
// to 0xFF as characters of the private use area; iconv reads none of them.
bool IsUnusedByte(unsigned char b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

void AppendUtf8(std::string& out, wchar_t w) {
  const unsigned c = static_cast<unsigned>(w);  // CP932 decodes to the BMP only, no surrogate
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

#else

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts bytes, handing each converted run to text and each byte that cannot be
  // converted to bad; false when the conversion is not available at all.
  template <class Text, class Bad>
  bool Run(std::string_view bytes, Text&& text, Bad&& bad) {
    if (!ok()) return false;
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char buffer[256];
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      size_t done = ::iconv(cd_, &in, &in_left, &out, &out_left);
      int error = errno;
      if (out != buffer) text(std::string_view(buffer, static_cast<size_t>(out - buffer)));
      if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
      // EILSEQ, or EINVAL for a lead byte with nothing after it: one byte is lost, the
      // rest is still read.
      bad(static_cast<unsigned char>(*in));
      ++in;
      --in_left;
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t cd_;
};

#endif

}  // namespace

#ifdef _WIN32

// One character at a time, so that a byte that begins none is passed over alone, as
// iconv does.
bool DecodeCp932Runs(std::string_view bytes, const std::function<void(std::string_view)>& text,
                     const std::function<void(unsigned char)>& bad) {
  std::string run;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      run += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t length = IsLeadByte(b) ? 2 : 1;
    wchar_t wide[2];
    const int count = IsUnusedByte(b) || i + length > bytes.size()
                          ? 0
                          : ::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                                  static_cast<int>(length), wide, 2);
    if (count <= 0) {
      if (!run.empty()) text(run);
      run.clear();
      bad(b);
      ++i;
      continue;
    }
    for (int k = 0; k < count; ++k) AppendUtf8(run, wide[k]);
    i += length;
  }
  if (!run.empty()) text(run);
  return true;
}

bool EncodeCp932(std::string_view utf8, std::string& bytes) {
  bytes.clear();
  if (utf8.empty()) return true;
  std::wstring wide;
  if (!Utf8ToUtf16(utf8, wide)) return false;
  const int wide_size = static_cast<int>(wide.size());
  // No best fit: a character without a code of its own must not come back as a look-alike.
  BOOL defaulted = FALSE;
  const int size = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0,
                                         nullptr, &defaulted);
  if (size <= 0 || defaulted) return false;
  bytes.resize(static_cast<size_t>(size));
  ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, bytes.data(), size, nullptr,
                        &defaulted);
  return !defaulted;
}

#else

bool DecodeCp932Runs(std::string_view bytes, const std::function<void(std::string_view)>& text,
                     const std::function<void(unsigned char)>& bad) {
  return Converter("UTF-8", "CP932").Run(bytes, text, bad);
}

bool EncodeCp932(std::string_view utf8, std::string& bytes) {
  bytes.clear();
  bool whole = true;
  const bool ran = Converter("CP932", "UTF-8").Run(
      utf8, [&](std::string_view run) { bytes += run; }, [&](unsigned char) { whole = false; });
  return ran && whole;
}

#endif

bool Cp932ToUtf8(std::string_view bytes, std::string& utf8) {
  utf8.clear();
  bool whole = true;
  const bool ran = DecodeCp932Runs(
      bytes, [&](std::string_view run) { utf8 += run; }, [&](unsigned char) { whole = false; });
  return ran && whole;
}

}  // namespace kelvoran
