#include "packing/layer_packer.h"

namespace kelvoran {

void LayerPacker::ResetUsage() {
  GroupUsage.fill(UsageRow{});
  LayerUsage.fill(UsageRow{});
}

void LayerPacker::CountPair(int32_t layer, int32_t group) {
  // Out-of-range references are neither counted nor, later, rewritten.
  if (layer < 0 || layer > 15 || group < 0 || group > 15) return;
  ++GroupUsage[group].Count;
  ++LayerUsage[group * 16 + layer].Count;
}

void LayerPacker::CountByteIndex(int32_t index) {
  if (index < 0 || index > 255) return;
  ++GroupUsage[index / 16].Count;
  ++LayerUsage[index].Count;
}

void LayerPacker::BuildPackingMap() {
  int32_t next_group = -1;
  for (auto& row : GroupUsage)
    if (row.Count > 0) row.NewIndex = ++next_group;
  for (int g = 0; g < 16; ++g) {
    if (GroupUsage[g].NewIndex < 0) continue;
    int32_t next_layer = -1;
    for (int l = 0; l < 16; ++l) {
      UsageRow& row = LayerUsage[g * 16 + l];
      if (row.Count > 0) row.NewIndex = GroupUsage[g].NewIndex * 16 + ++next_layer;
    }
  }
}

void LayerPacker::RemapPair(uint16_t& layer, uint16_t& group) const {
  if (layer > 15 || group > 15) return;
  int32_t k = LayerUsage[group * 16 + layer].NewIndex;
  if (k < 0) return;
  layer = static_cast<uint16_t>(k % 16);
  group = static_cast<uint16_t>(k / 16);
}

void LayerPacker::RemapByteIndex(uint8_t& index) const {
  int32_t k = LayerUsage[index].NewIndex;
  if (k >= 0) index = static_cast<uint8_t>(k);
}

}  // namespace kelvoran
