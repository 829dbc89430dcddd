#pragma once

#include <cstdint>

#include "formats/archive/records.h"
#include "util/byte_string.h"

namespace kelvoran {

// The fixed header of a symbol file. Apart from the version these values mean nothing to
// the conversion; they are carried through as read.
struct TJwsHeader {
  ByteString Magic;  // the first 7 bytes of the file as read; empty after a clear
  int32_t Version = 0;
  double Real1 = 0, Real2 = 0;
  int32_t Int1 = 0, Int2 = 0, Int3 = 0, Int4 = 0, Int5 = 0, Int6 = 0;
  double Real3 = 0, Real4 = 0, Real5 = 0, Real6 = 0, Real7 = 0, Real8 = 0, Real9 = 0,
         Real10 = 0, Real11 = 0, Real12 = 0;
  bool operator==(const TJwsHeader&) const = default;
};

// One symbol in memory. Drawing.Version mirrors Header.Version; of the layer tables a
// symbol keeps only the 16 group scales, in Drawing.LayerGroups[g].Scale.
struct TJwsDocument {
  TJwsHeader Header;
  TDrawing Drawing;
};

}  // namespace kelvoran
