#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvoran {

// Code page 932, the Shift-JIS of the drawings with the NEC and IBM extensions, as the
// system's own converter holds it: iconv's "CP932" on POSIX systems, MultiByteToWideChar
// on Windows. The two give the same character for every code; the one byte they part on,
// 0x80, which Windows alone reads (as the control U+0080), is no character on either.

// Decodes bytes, handing each decoded run of UTF-8 to text (a character is never split
// between two runs) and each byte that begins no character to bad; that byte alone is
// passed over and the rest still read. False, with nothing handed over, when the system
// has no converter for CP932.
bool DecodeCp932Runs(std::string_view bytes, const std::function<void(std::string_view)>& text,
                     const std::function<void(unsigned char)>& bad);

// The CP932 bytes of UTF-8 text; false when a character has none (CP932 has two codes for
// some characters: the one the system chooses comes back).
bool EncodeCp932(std::string_view utf8, std::string& bytes);

// The UTF-8 of a whole name; false when any byte of it begins no character.
bool Cp932ToUtf8(std::string_view bytes, std::string& utf8);

}  // namespace kelvoran
