#include "cli/printable_path.h"

#include <algorithm>

namespace kelvoran::cli {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string PrintablePath(const std::string& path) {
  if (std::none_of(path.begin(), path.end(), [](char c) { return IsControl(c); })) return path;
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case 0x1B: quoted += "\\e"; break;
      case '\'': quoted += "\\'"; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (IsControl(c)) {
          quoted += "\\x";
          quoted += kHex[c >> 4];
          quoted += kHex[c & 0xF];
        } else {
          quoted += ch;
        }
    }
  }
  return quoted + "'";
}

}  // namespace kelvoran::cli
