#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/dos/dos_records.h"
#include "formats/dos/header_lines.h"
#include "util/byte_string.h"

namespace kelvoran {

// First 20 bytes of every DOS symbol file.
inline constexpr std::array<uint8_t, 20> JwkSignature = {
    0x6A, 0x77, 0x5F, 0x63, 0x61, 0x64, 0x28, 0x63, 0x29, 0x73,
    0x79, 0x6D, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
};

namespace jwk {

inline constexpr size_t H2Cells = 9;
// Line 2 in file order: the point count comes before the text count, as the point
// records come before the text records in the file.
inline constexpr std::array<CellType, H2Cells> H2Types = {
    CellType::I32, CellType::I32, CellType::I32, CellType::I32,  // Sen, Enko, Ten, Moji counts
    CellType::F32, CellType::F32, CellType::F32,                 // H2_4 .. H2_6
    CellType::I32,                                               // TextLength
    CellType::F32,                                               // H2_8
};

// The header record of a DOS symbol. A new header is that of an empty symbol.
struct THeader {
  ByteString Signature;  // up to 40 bytes, zero bytes included
  ByteString Memo1;      // up to 32 bytes
  ByteString Memo2;      // up to 32 bytes
  int32_t SenCount = 0;   // line 2 cell 0
  int32_t EnkoCount = 0;  // cell 1
  int32_t MojiCount = 0;  // cell 3
  int32_t TenCount = 0;   // cell 2
  float H2_4 = 0.0f;      // cells 4 to 6: carried through
  float H2_5 = 0.0f;
  float H2_6 = 1.0f;
  int32_t TextLength = 0;  // cell 7: bytes of the text area
  float H2_8 = 1.0f;       // cell 8: carried through
  bool operator==(const THeader&) const = default;
};

}  // namespace jwk

struct TJwkDocument {
  jwk::THeader Header;
  std::vector<TSen2> SenList;
  std::vector<TEnko2> EnkoList;
  std::vector<TTen2> TenList;
  std::vector<TMoji2> MojiList;
  bool operator==(const TJwkDocument&) const = default;
};

}  // namespace kelvoran
