#pragma once

#include <array>

#include "formats/jwc/jwc_document.h"
#include "util/byte_string.h"

namespace kelvoran {

// Byte of the signature field (and of the file) whose "f" announces four-byte group scales.
inline constexpr size_t kFloatScalesByte = 22;

// The four 200-byte text lines that open a DOS drawing file.
using TJwcHeaderLines = std::array<ByteString, 4>;

// Fills every field of the header from the four lines. Never fails: a cell whose text is
// missing or malformed reads 0, and a short line gives what it holds.
void ParseJwcHeader(const std::array<ByteView, 4>& lines, jwc::THeader& header);

// The four lines of the header as it stands. Throws OutputError for a value that a line
// cannot carry: a text field longer than its field, a line whose numbers do not fit in
// 199 bytes, or a text-area address that the four hexadecimal digits of line 4 cannot hold.
TJwcHeaderLines BuildJwcHeader(const jwc::THeader& header);

}  // namespace kelvoran
