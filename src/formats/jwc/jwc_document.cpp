#include "formats/jwc/jwc_document.h"

namespace kelvoran::jwc {

namespace {

// The DOS program's text buffer started at segment 6000h when a drawing was new.
constexpr int32_t kNewTextAddress = 0x60000;

}  // namespace

THeader::THeader() {
  for (size_t i = 0; i < H2Cells; ++i) H2[i] = ZeroCell(H2Types[i]);
  for (size_t i = 0; i < H3Cells; ++i) H3[i] = ZeroCell(H3Types[i]);
  for (size_t i = 0; i < H4Cells; ++i) H4[i] = ZeroCell(H4Types[i]);
  // The settings a new drawing starts with in the DOS program.
  for (size_t i = 5; i <= 8; ++i) H2[i] = int32_t{1};
  H2[9] = 1.0f;
  H2[11] = int32_t{3};
  H2[12] = int32_t{2};
  H2[13] = int32_t{1};
  H2[16] = 5.0f;
  H2[17] = 10.0f;
  H2[25] = 5.0f;
  H2[26] = 5.0f;
  H2[DefaultedCell] = DefaultedCellValue;
  H3[2] = 3.0f;
  H3[3] = 15.0f;
  H3[9] = int32_t{1};
  for (size_t i = 19; i <= 24; ++i) H3[i] = 100.0f;
  H3[27] = 1.0f;
  SetTextStart(kNewTextAddress);
  SetTextEnd(kNewTextAddress);
}

}  // namespace kelvoran::jwc
