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
  // Called for every layer reference of a drawing, twice: defined here so they inline.
  void CountPair(int32_t layer, int32_t group) {
    // Out-of-range references are neither counted nor, later, rewritten.
    if (layer < 0 || layer > 15 || group < 0 || group > 15) return;
    ++GroupUsage[group].Count;
    ++LayerUsage[group * 16 + layer].Count;
  }
  void CountByteIndex(int32_t index) {
    if (index < 0 || index > 255) return;
    ++GroupUsage[index / 16].Count;
    ++LayerUsage[index].Count;
  }
  // The same reference counted times over: a walk that tallies a list of records first
  // adds each layer's tally at once.
  void CountByteIndex(int32_t index, int32_t times) {
    if (index < 0 || index > 255) return;
    GroupUsage[index / 16].Count += times;
    LayerUsage[index].Count += times;
  }
  void BuildPackingMap();
  // Whether other counted the same references to every (group, layer) as this one: a
  // second walk over a source that was changed in between does not.
  bool SameCounts(const LayerPacker& other) const;
  void RemapPair(uint16_t& layer, uint16_t& group) const {
    if (layer > 15 || group > 15) return;
    int32_t k = LayerUsage[group * 16 + layer].NewIndex;
    if (k < 0) return;
    layer = static_cast<uint16_t>(k % 16);
    group = static_cast<uint16_t>(k / 16);
  }
  void RemapByteIndex(uint8_t& index) const {
    int32_t k = LayerUsage[index].NewIndex;
    if (k >= 0) index = static_cast<uint8_t>(k);
  }

  std::array<UsageRow, 16> GroupUsage;   // index: old group
  std::array<UsageRow, 256> LayerUsage;  // index: old group * 16 + layer
};

}  // namespace kelvoran
