/*
 * Turns the usage counts of a drawing into the new group and layer numbers that remapping reads.
 */
#include "packing/layer_packer.h"

#include <cstddef>

namespace kelvoran {

void LayerPacker::ResetUsage() {
  GroupUsage.fill(UsageRow{});
  LayerUsage.fill(UsageRow{});
}

void LayerPacker::BuildPackingMap() {
  int32_t next_group = -1;
  // Unused rows are skipped, so they must still hold the -1 from ResetUsage.
  for (auto& row : GroupUsage)
    if (row.Count > 0) row.NewIndex = ++next_group;
  for (int g = 0; g < 16; ++g) {
    if (GroupUsage[g].NewIndex < 0) continue;
    int32_t next_layer = -1;
    for (int l = 0; l < 16; ++l) {
      UsageRow& row = LayerUsage[g * 16 + l];
      // With groups 2 and 5 used, group 5 becomes 1, so its used layers 83 and 87 become 16 and
      // 17.
      if (row.Count > 0) row.NewIndex = GroupUsage[g].NewIndex * 16 + ++next_layer;
    }
  }
}

bool LayerPacker::SameCounts(const LayerPacker& other) const {
  for (std::size_t i = 0; i < LayerUsage.size(); ++i)
    if (LayerUsage[i].Count != other.LayerUsage[i].Count) return false;
  return true;
}

}  // namespace kelvoran
