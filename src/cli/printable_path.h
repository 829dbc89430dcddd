#pragma once

#include <string>

namespace kelvoran::cli {

// The path as a report line shows it: unchanged when it holds no control byte (below 0x20,
// or 0x7F), otherwise quoted the way a shell reads it back, $'…' with \n, \t, \e and \xHH
// escapes (and \' and \\), so a file name can never break a line or move the terminal's
// cursor. Bytes from 0x80 up are Shift-JIS or UTF-8 text and pass through.
std::string PrintablePath(const std::string& path);

}  // namespace kelvoran::cli
