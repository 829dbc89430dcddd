#include "cli/printable_path.h"

#include <cstddef>

namespace kelvoran::cli {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// U+0080..U+009F in UTF-8: C2 and a second byte from 80 to 9F. A terminal that reads UTF-8
// takes them for controls as well (U+009B begins a control sequence, as ESC [ does). C2
// is never a continuation byte, so a longer UTF-8 character never ends in one of these.
bool IsC1At(const std::string& s, size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
}

bool HasControl(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (IsControl(static_cast<unsigned char>(s[i])) || IsC1At(s, i)) return true;
  return false;
}

constexpr char kHex[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string PrintablePath(const std::string& path) {
  if (!HasControl(path)) return path;
  std::string quoted = "$'";
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsC1At(path, i)) {
      AppendHexEscape(quoted, c);
      AppendHexEscape(quoted, static_cast<unsigned char>(path[++i]));
      continue;
    }
    switch (c) {
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case 0x1B: quoted += "\\e"; break;
      case '\'': quoted += "\\'"; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (IsControl(c)) {
          AppendHexEscape(quoted, c);
        } else {
          quoted += path[i];
        }
    }
  }
  return quoted + "'";
}

}  // namespace kelvoran::cli
