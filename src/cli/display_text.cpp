#include "cli/display_text.h"

#include <cstdint>

#include "util/cp932.h"

namespace kelvoran::cli {

namespace {

// Without the system's converter only ASCII is certain; every other byte counts as bad.
template <class Text, class Bad>
void DecodeWith(std::string_view bytes, Text&& text, Bad&& bad) {
  if (DecodeCp932Runs(bytes, text, bad)) return;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) text(std::string_view(&c, 1));
    else bad(static_cast<unsigned char>(c));
  }
}

constexpr char kHex[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

DecodedName DecodeCp932(std::string_view bytes) {
  DecodedName name;
  DecodeWith(
      bytes, [&](std::string_view text) { name.Text += text; },
      [&](unsigned char) {
        name.Text += "\xEF\xBF\xBD";
        name.Exact = false;
      });
  if (!name.Exact) return name;
  // Some characters have two codes in CP932 and decode to one; those do not come back.
  std::string again;
  name.Exact = EncodeCp932(name.Text, again) && again == bytes;
  return name;
}

std::string QuotedName(std::string_view bytes) {
  std::string quoted = "\"";
  DecodeWith(
      bytes,
      [&](std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
          unsigned char c = static_cast<unsigned char>(text[i]);
          if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += text[i];
          } else if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(quoted, c);
          } else if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F, controls to a UTF-8 terminal. The system's CP932 decodes no
            // byte to them, but some tables give 0x80 as U+0080; the converter never
            // splits a character between two runs, so both bytes are here.
            AppendHexEscape(quoted, c);
            AppendHexEscape(quoted, static_cast<unsigned char>(text[++i]));
          } else {
            quoted += text[i];
          }
        }
      },
      [&](unsigned char c) { AppendHexEscape(quoted, c); });
  return quoted + "\"";
}


std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 0x3F];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 0x3F];
    out += kAlphabet[(n >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(n >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace kelvoran::cli
