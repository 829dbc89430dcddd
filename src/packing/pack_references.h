#pragma once

#include <cstdint>

#include "formats/archive/records.h"
#include "packing/layer_packer.h"

namespace kelvoran {

// A layer reference is a (Layer, LayerGroup) pair in JWW and JWS records and a combined
// group * 16 + layer byte in JWC and JWK records.
inline void CountReference(LayerPacker& p, TEntBase& b) { p.CountPair(b.Layer, b.LayerGroup); }
inline void RemapReference(LayerPacker& p, TEntBase& b) { p.RemapPair(b.Layer, b.LayerGroup); }
inline void CountReference(LayerPacker& p, uint8_t& index) { p.CountByteIndex(index); }
inline void RemapReference(LayerPacker& p, uint8_t& index) { p.RemapByteIndex(index); }

// Counts every reference with count, builds the map and rewrites the same references:
// the part of packing that every format shares.
template <typename ForEach>
void PackReferences(LayerPacker& packer, ForEach&& for_each_reference) {
  packer.ResetUsage();
  for_each_reference([&](auto& ref) { CountReference(packer, ref); });
  packer.BuildPackingMap();
  for_each_reference([&](auto& ref) { RemapReference(packer, ref); });
}

}  // namespace kelvoran
