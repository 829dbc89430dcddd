#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

struct UsageRow {
  int32_t Count = 0;
  int32_t NewIndex = -1;  // -1: not mapped
};

// Counts which (group, layer) pairs a drawing uses and numbers the used groups, and the
// used layers within each used group, consecutively from 0 in their old order. Every
// target index is at most its source index, so a conversion can move table rows in
// ascending order in place.
class LayerPacker {
 public:
  LayerPacker() { ResetUsage(); }

  void ResetUsage();
  void CountPair(int32_t layer, int32_t group);
  void CountByteIndex(int32_t index);
  void BuildPackingMap();
  void RemapPair(uint16_t& layer, uint16_t& group) const;
  void RemapByteIndex(uint8_t& index) const;

  std::array<UsageRow, 16> GroupUsage;   // index: old group
  std::array<UsageRow, 256> LayerUsage;  // index: old group * 16 + layer
};

}  // namespace kelvoran
