#include "util/text.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelvoran {

void CopyToBuffer(uint8_t* buffer, size_t capacity, ByteView text, int32_t count) {
  uint64_t n = count < 0 ? -static_cast<int64_t>(count) : count;
  n = std::min<uint64_t>({n, text.size(), capacity});
  std::copy_n(text.data(), n, reinterpret_cast<char*>(buffer));
}

ByteString RepeatText(ByteView text, int32_t count) {
  ByteString out;
  if (count <= 0) return out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.append(text);
  return out;
}

void FillBytes(uint8_t* buffer, size_t capacity, uint8_t value, int32_t count) {
  if (count <= 0) return;
  std::fill_n(buffer, std::min<size_t>(static_cast<size_t>(count), capacity), value);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t StrToIntOrZero(ByteView text) {
  size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size()) return 0;

  // Hexadecimal forms give the 32-bit pattern of at most eight digits; a sign has no effect.
  size_t hex_start = 0;
  if (text[p] == '$' || text[p] == 'x' || text[p] == 'X') {
    hex_start = p + 1;
  } else if (text[p] == '0' && p + 1 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
    hex_start = p + 2;
  }
  if (hex_start != 0) {
    size_t digits = text.size() - hex_start;
    if (digits == 0 || digits > 8) return 0;
    uint32_t v = 0;
    for (size_t i = hex_start; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return 0;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
  }

  int64_t v = 0;
  for (size_t i = p; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return 0;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

float StrToFloatOrZero(ByteView text) {
  size_t p = 0;
  while (p < text.size() && text[p] == ' ') ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';

  // Validate the whole text against digits [. digits] [E [sign] digits] before converting,
  // so that the result never depends on the process locale.
  size_t q = p;
  size_t mantissa_digits = 0;
  while (q < text.size() && IsDigit(text[q])) ++q, ++mantissa_digits;
  if (q < text.size() && text[q] == '.') {
    ++q;
    while (q < text.size() && IsDigit(text[q])) ++q, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return 0;
  if (q < text.size() && (text[q] == 'E' || text[q] == 'e')) {
    ++q;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    size_t exp_digits = 0;
    while (q < text.size() && IsDigit(text[q])) ++q, ++exp_digits;
    if (exp_digits == 0) return 0;
  }
  if (q != text.size()) return 0;

  ByteString body(text.substr(p));
  if (!body.empty() && body[0] == '.') body.insert(body.begin(), '0');
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || end != body.data() + body.size()) return 0;  // beyond double range
  // A value beyond the single-precision range cannot be held by the cell: treat it like
  // any other text that does not convert.
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return 0;
  float f = static_cast<float>(v);
  if (std::isinf(f)) return 0;  // rounds up past FLT_MAX
  return negative ? -f : f;
}

namespace {

constexpr bool IsLeadByte(unsigned b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFD); }

// How far the save filter's walk moves past each byte that it keeps: two for a lead byte,
// whose trail byte goes along unseen; 0 for the bytes it must look at more closely, a
// control character (dropped) and a caret (dropped with an "m" after it). One look-up per
// byte in place of the range tests: the copying walk asks this of every text it copies.
constexpr std::array<uint8_t, 256> kSaveStep = [] {
  std::array<uint8_t, 256> step{};
  for (unsigned b = 0; b < 256; ++b) step[b] = IsLeadByte(b) ? 2 : b < 0x20 || b == '^' ? 0 : 1;
  return step;
}();

}  // namespace

bool IsShiftJisLeadByte(uint8_t b) { return IsLeadByte(b); }

namespace {

ByteString Filter(ByteView text, bool for_save) {
  ByteString out;
  out.reserve(text.size());
  size_t p = 0;
  while (p < text.size()) {
    uint8_t b = static_cast<uint8_t>(text[p]);
    if (IsShiftJisLeadByte(b)) {
      out.append(text.substr(p, 2));
      p += 2;
    } else if (for_save && b == '^' && p + 1 < text.size() && text[p + 1] == 'm') {
      p += 2;  // the CAD system's soft line break marker
    } else if (b >= 0x20) {
      out.push_back(static_cast<char>(b));
      ++p;
    } else {
      ++p;
    }
  }
  return out;
}

}  // namespace

ByteString FilterControlChars(ByteView text) { return Filter(text, false); }

// The walk of Filter, stopping at the first byte it would drop. Nothing dropped means
// nothing changed: the space a vanished name gets needs a byte dropped first.
bool PassesSaveFilter(ByteView text) {
  size_t p = 0;
  while (p < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[p]);
    size_t step = kSaveStep[b];
    if (step == 0) [[unlikely]] {
      if (b < 0x20 || (p + 1 < text.size() && text[p + 1] == 'm')) return false;
      step = 1;  // a caret on its own
    }
    p += step;
  }
  return true;
}

ByteString FilterControlCharsForSave(ByteView text) {
  ByteString out = Filter(text, true);
  // A name must not vanish: a non-empty text that filters to nothing keeps one space.
  if (!text.empty() && out.empty()) out.assign(1, ' ');
  return out;
}

ByteString AsciiUpper(ByteView text) {
  ByteString out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsShiftJisLeadByte(static_cast<uint8_t>(out[i]))) {
      ++i;  // the trail byte may look like a lower-case letter; it is not one
    } else if (out[i] >= 'a' && out[i] <= 'z') {
      out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace kelvoran

namespace kelvoran {

namespace {

// The upper-case partner of a code point, for the scripts whose names a drawing folder
// holds besides Japanese; any other code point is its own.
char32_t UpperCodePoint(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: upper and lower side by side
    const bool odd_lower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool even_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower && (c & 1)) return c - 1;
    if (even_lower && !(c & 1)) return c - 1;
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek, final sigma
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                       // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;  // small Roman numerals
  if (c >= 0x24D0 && c <= 0x24E9) return c - 0x1A;  // circled small letters
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;  // full-width Latin
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

size_t DecodeUtf8At(std::string_view text, size_t i, char32_t& c) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  const uint8_t lead = b(0);
  size_t n;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0;
  return n;
}

bool IsValidUtf8(std::string_view text) {
  char32_t c;
  for (size_t i = 0, n; i < text.size(); i += n)
    if ((n = DecodeUtf8At(text, i, c)) == 0) return false;
  return true;
}

std::string FoldedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    char32_t c;
    if (size_t n = DecodeUtf8At(name, i, c)) {
      AppendUtf8(out, UpperCodePoint(c));
      i += n;
    } else if (IsShiftJisLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) {
      out.append(name.substr(i, 2));
      i += 2;
    } else {
      out += name[i++];
    }
  }
  return out;
}

}  // namespace kelvoran
