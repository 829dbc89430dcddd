#pragma once

#include <string>

namespace kelvoran::cli {

// The path as a report line shows it: unchanged when it holds no control byte (below 0x20,
// or 0x7F) and no UTF-8 control U+0080..U+009F, otherwise quoted the way a shell reads it
// back, $'…' with \n, \t, \e and \xHH escapes (and \' and \\), so a file name can never
// break a line or move the terminal's cursor. Other bytes from 0x80 up are Shift-JIS or
// UTF-8 text, or stray bytes, and pass through as they are.
std::string PrintablePath(const std::string& path);

}  // namespace kelvoran::cli
