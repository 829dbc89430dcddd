#pragma once

#include <cstdint>
#include <vector>

#include "formats/archive/records.h"
#include "formats/jww/bind_images.h"
#include "formats/jww/header.h"

namespace kelvoran {

// One JWW drawing in memory. Header.Version and Drawing.Version always agree after a
// read; the layer tables of the header are Drawing.LayerGroups and Drawing.Layers, and
// the current layer group is Header.WriteLayerGroup. The bound images are held with
// their bytes, so the document is all a write needs.
struct TJwwDocument {
  jww::THeader Header;
  TDrawing Drawing;
  std::vector<TBindImageType> BindImages;
  int32_t BindImageCount = 0;  // the count as read, which may be zero or negative
};

}  // namespace kelvoran
