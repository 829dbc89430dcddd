#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "util/byte_string.h"

namespace kelvoran {

// The 20 signature bytes of a DOS file as a byte view.
inline ByteView SignatureView(const std::array<uint8_t, 20>& signature) {
  return ByteView(reinterpret_cast<const char*>(signature.data()), signature.size());
}

// The DOS formats open with text lines of exactly this width: content, spaces, and a
// line feed as the last byte, so that the file could be typed on a DOS screen.
inline constexpr size_t kHeaderLineSize = 200;
inline constexpr size_t kHeaderContentMax = kHeaderLineSize - 1;

// A numeric header cell is four bytes in the DOS program's memory; its position decides
// whether it is an integer or a single-precision number. The variant holds the value
// with that type, and a type table per line says which type each position must hold.
enum class CellType : uint8_t { I32, F32 };
using TCell = std::variant<int32_t, float>;

// Value of a cell read as its type; 0 when the cell holds the other type.
int32_t CellI32(const TCell& cell);
float CellF32(const TCell& cell);
// A cell of the given type holding zero.
TCell ZeroCell(CellType type);

// Cuts a header line at its commas into exactly n pieces. Pieces the line does not have
// read "0"; a piece after the last comma runs to the end of the line (zero byte, spaces
// and line feed included); anything after the n-th piece is ignored.
std::vector<ByteString> SplitHeaderLine(ByteView line, size_t n);

// Converts one piece by its cell type: the piece is cut at its first zero byte and must
// then be a whole number, else the cell reads 0.
TCell ParseCell(ByteView piece, CellType type);

// Number text of a cell. Integers in decimal. Single-precision values are widened to
// double and given with `digits` significant digits (15 is the format's own form), without
// trailing zeros, in plain form for 0.0001 <= |v| < 1e15 and in the form 1.5E-5 beyond.
// Never depends on the process locale. Throws OutputError for NaN and infinities, which
// the text cannot carry.
ByteString FormatI32Cell(int32_t value);
ByteString FormatF32Cell(float value, int digits = 15);
// The shortest text of at most 15 digits that reads back to exactly the same value.
ByteString FormatF32CellShortest(float value);

// Numeric header line number `line` (named with the cell in failure reasons): prefix,
// then the texts of cells[first_cell] onwards joined by "," (with a "," after the last one
// too when comma_after_last), one zero byte, spaces and the line feed; the cells before
// first_cell are the caller's to write into prefix. When the 15-digit form does not fit
// in the line, the single-precision cells are written in their shortest exact form
// instead, so every value survives; when even that does not fit, OutputError is thrown
// rather than a line being cut. A cell whose variant does not hold the type its position
// requires, and a single-precision cell that is not a finite number, also throw.
ByteString BuildCellLine(int line, ByteView prefix, std::span<const TCell> cells,
                         std::span<const CellType> types, bool comma_after_last,
                         size_t first_cell = 0);

// Pads content to full header line number `line`. Throws OutputError when content
// exceeds 199 bytes.
ByteString FinishHeaderLine(int line, ByteView content);

// Header line 1, the same in both DOS formats: signature (40 bytes), two memo fields
// (32 bytes each), each zero-filled; longer texts throw OutputError.
ByteString BuildHeaderLine1(ByteView signature, ByteView memo1, ByteView memo2);
// Takes the three fields exactly as they are, zero bytes included; a short line gives
// what it has.
void ParseHeaderLine1(ByteView line, ByteString& signature, ByteString& memo1, ByteString& memo2);

}  // namespace kelvoran
