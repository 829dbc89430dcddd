#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/dos/dos_records.h"
#include "formats/dos/header_lines.h"
#include "util/byte_string.h"

namespace kelvoran {

// First 20 bytes of every DOS drawing file.
inline constexpr std::array<uint8_t, 20> JwcSignature = {
    0x6A, 0x77, 0x5F, 0x63, 0x61, 0x64, 0x28, 0x63, 0x29, 0x64,
    0x61, 0x74, 0x61, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
};

inline constexpr size_t kTenSlotRows = 101;
inline constexpr size_t kWordRows = 11;
inline constexpr size_t kGroupRows = 16;
inline constexpr size_t kLayerRows = 256;
inline constexpr size_t kLayerNameField = 8;
inline constexpr size_t kGroupNameField = 16;

namespace jwc {

// A segment and an offset of the text area are one 16-bit word each.
inline constexpr int64_t kMaxAddressWord = 0xFFFF;

inline constexpr size_t H2Cells = 32;
inline constexpr size_t H3Cells = 28;
inline constexpr size_t H4Cells = 22;

using C = CellType;
// Which cells of header lines 2 to 4 are integers and which single-precision numbers.
inline constexpr std::array<CellType, H2Cells> H2Types = {
    C::I32, C::I32, C::I32, C::I32, C::I32, C::I32, C::I32, C::I32,  // 0..7
    C::I32, C::F32, C::I32, C::I32, C::I32, C::I32, C::F32, C::F32,  // 8..15
    C::F32, C::F32, C::I32, C::I32, C::I32, C::I32, C::I32, C::I32,  // 16..23
    C::I32, C::F32, C::F32, C::F32, C::F32, C::F32, C::I32, C::I32,  // 24..31
};
inline constexpr std::array<CellType, H3Cells> H3Types = {
    C::F32, C::F32, C::F32, C::F32, C::I32, C::I32, C::I32, C::I32,  // 0..7
    C::I32, C::I32, C::F32, C::F32, C::F32, C::F32, C::F32, C::F32,  // 8..15
    C::I32, C::I32, C::I32, C::F32, C::F32, C::F32, C::F32, C::F32,  // 16..23
    C::F32, C::F32, C::F32, C::F32,                                  // 24..27
};
inline constexpr std::array<CellType, H4Cells> H4Types = {
    C::I32, C::I32, C::F32, C::F32, C::F32, C::F32, C::F32, C::F32,  // 0..7
    C::F32, C::F32, C::F32, C::F32, C::F32, C::F32, C::F32, C::F32,  // 8..15
    C::F32, C::F32, C::F32, C::F32, C::I32, C::I32,                  // 16..21
};

// The header record of a DOS drawing: the three text fields of line 1 and the numeric
// cells of lines 2 to 4. Only a few cells have a meaning here; the rest are carried.
struct THeader {
  // Cell roles in H2.
  static constexpr size_t SenCountCell = 0;
  static constexpr size_t EnkoCountCell = 1;
  static constexpr size_t MojiCountCell = 2;
  static constexpr size_t TenCountCell = 3;
  static constexpr size_t TenSlotCountCell = 4;
  static constexpr size_t CurrentLayerCell = 10;
  // A new drawing holds DefaultedCellValue in this cell, and the DOS program reads a 0
  // there as that value, so a reader does the same.
  static constexpr size_t DefaultedCell = 30;
  static constexpr int32_t DefaultedCellValue = 518;
  // Cell roles in H4: linear (segment * 16 + offset) addresses of the text area.
  static constexpr size_t TextStartCell = 0;
  static constexpr size_t TextEndCell = 1;

  ByteString Signature;  // up to 40 bytes, zero bytes included
  ByteString Memo1;      // up to 32 bytes
  ByteString Memo2;      // up to 32 bytes
  bool FloatScales = true;  // group scales stored as f32 (else u16); set from line 1 on reading
  std::array<TCell, H2Cells> H2;
  std::array<TCell, H3Cells> H3;
  std::array<TCell, H4Cells> H4;

  // Every cell holds the type of its position, with the values of a new drawing.
  THeader();

  int32_t SenCount() const { return CellI32(H2[SenCountCell]); }
  int32_t EnkoCount() const { return CellI32(H2[EnkoCountCell]); }
  int32_t MojiCount() const { return CellI32(H2[MojiCountCell]); }
  int32_t TenCount() const { return CellI32(H2[TenCountCell]); }
  int32_t TenSlotCount() const { return CellI32(H2[TenSlotCountCell]); }
  int32_t CurrentLayer() const { return CellI32(H2[CurrentLayerCell]); }
  int32_t TextStart() const { return CellI32(H4[TextStartCell]); }
  int32_t TextEnd() const { return CellI32(H4[TextEndCell]); }

  void SetSenCount(int32_t v) { H2[SenCountCell] = v; }
  void SetEnkoCount(int32_t v) { H2[EnkoCountCell] = v; }
  void SetMojiCount(int32_t v) { H2[MojiCountCell] = v; }
  void SetTenCount(int32_t v) { H2[TenCountCell] = v; }
  void SetTenSlotCount(int32_t v) { H2[TenSlotCountCell] = v; }
  void SetCurrentLayer(int32_t v) { H2[CurrentLayerCell] = v; }
  void SetTextStart(int32_t v) { H4[TextStartCell] = v; }
  void SetTextEnd(int32_t v) { H4[TextEndCell] = v; }

  bool operator==(const THeader&) const = default;
};

}  // namespace jwc

// The whole DOS drawing in memory. The table rows always number exactly what the file
// holds; the four entity lists are as long as their counts say. A new document is an
// empty drawing, the same as a cleared one.
struct TJwcDocument {
  jwc::THeader Header;
  std::array<TTenSlot2, kTenSlotRows> TenSlots{};
  std::array<TWordRow2, kWordRows> WordTable{};
  std::array<TLayerGroup2, kGroupRows> Groups{};
  std::array<TLayer2, kLayerRows> Layers{};  // index: group * 16 + layer
  std::vector<TSen2> SenList;
  std::vector<TEnko2> EnkoList;
  std::vector<TMoji2> MojiList;
  std::vector<TTen2> TenList;

  bool operator==(const TJwcDocument&) const = default;
};

}  // namespace kelvoran
