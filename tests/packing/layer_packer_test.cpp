/*
 * Checks that the groups and layers a drawing uses are renumbered without gaps while keeping their
 * order. Each test first counts references, then builds the map, then remaps values or reads the
 * usage rows, where a NewIndex of -1 marks an unused row. A reference is either a layer and group
 * pair or one combined number, group * 16 + layer, and both forms feed the same tables.
 */
#include "packing/layer_packer.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace kelvoran {
namespace {

using Pair = std::pair<int, int>;  // (group, layer)

// Two passes are needed because a new number depends on the whole usage, not on the references
// seen so far. A Pair holds the group first, but CountPair and RemapPair take the layer first.
// RemapPair works in place, and the result keeps the order and duplicates of the input.
std::vector<Pair> Pack(const std::vector<Pair>& used) {
  LayerPacker p;
  for (auto [g, l] : used) p.CountPair(l, g);
  p.BuildPackingMap();
  std::vector<Pair> out;
  for (auto [g, l] : used) {
    uint16_t layer = static_cast<uint16_t>(l), group = static_cast<uint16_t>(g);
    p.RemapPair(layer, group);
    out.push_back({group, layer});
  }
  return out;
}

TEST(LayerPacker, WorkedExamples) {
  EXPECT_EQ(Pack({{3, 5}, {3, 9}}), (std::vector<Pair>{{0, 0}, {0, 1}}));
  // Groups 0, 2 and 15 become 0, 1 and 2, and layer numbers start again at 0 in each group.
  EXPECT_EQ(Pack({{0, 15}, {2, 0}, {2, 3}, {15, 7}}),
            (std::vector<Pair>{{0, 0}, {1, 0}, {1, 1}, {2, 0}}));
  // An already packed drawing maps to itself; a busy layer counts as one.
  EXPECT_EQ(Pack({{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 0}}),
            (std::vector<Pair>{{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 0}}));
}

TEST(LayerPacker, CombinedIndexAndOutOfRangeReferences) {
  LayerPacker p;
  // 0x37 is group 3, layer 7. It is the only reference here that counts: the next five are out of
  // range, as a combined number or in one half of the pair. Without the check on each half, layer
  // 16 of group 0 would land on combined number 16, which is group 1.
  p.CountByteIndex(0x37);
  p.CountByteIndex(256);
  p.CountByteIndex(-1);
  p.CountPair(16, 0);
  p.CountPair(0, 16);
  p.CountPair(-1, 2);
  p.BuildPackingMap();
  uint8_t b = 0x37;
  p.RemapByteIndex(b);
  EXPECT_EQ(b, 0x00);
  uint8_t unused = 0x12;
  p.RemapByteIndex(unused);
  EXPECT_EQ(unused, 0x12);
  uint16_t layer = 16, group = 0;
  p.RemapPair(layer, group);
  EXPECT_EQ(layer, 16);
  EXPECT_EQ(group, 0);
  EXPECT_EQ(p.GroupUsage[0].NewIndex, -1);
  EXPECT_EQ(p.GroupUsage[3].NewIndex, 0);
  EXPECT_EQ(p.GroupUsage[3].Count, 1);
}

TEST(LayerPacker, EmptyDrawingMapsNothing) {
  LayerPacker p;
  // If ResetUsage left this count behind, group 3 would get NewIndex 0.
  p.CountPair(3, 3);
  p.ResetUsage();
  p.BuildPackingMap();
  for (const UsageRow& r : p.GroupUsage) EXPECT_EQ(r.NewIndex, -1);
  for (const UsageRow& r : p.LayerUsage) EXPECT_EQ(r.NewIndex, -1);
}

TEST(LayerPacker, MapInvariantsHoldForRandomUsage) {
  // A fixed seed gives the same trials on each run, so a failure can be repeated.
  std::mt19937 rng(20261215);
  for (int trial = 0; trial < 2000; ++trial) {
    LayerPacker p;
    int refs = static_cast<int>(rng() % 40);
    double density = (rng() % 100) / 100.0;
    for (int i = 0; i < refs; ++i) {
      if ((rng() % 1000) / 1000.0 > density) continue;
      int index = static_cast<int>(rng() % 256);
      if (rng() % 2) {
        p.CountByteIndex(index);
      } else {
        p.CountPair(index % 16, index / 16);
      }
    }
    p.BuildPackingMap();
    int expected_group = 0;
    for (int g = 0; g < 16; ++g) {
      const UsageRow& gr = p.GroupUsage[g];
      ASSERT_EQ(gr.NewIndex >= 0, gr.Count > 0);
      if (gr.NewIndex < 0) continue;
      ASSERT_EQ(gr.NewIndex, expected_group++);  // consecutive, ascending old order
      ASSERT_LE(gr.NewIndex, g);
      int expected_layer = 0;
      for (int l = 0; l < 16; ++l) {
        const UsageRow& lr = p.LayerUsage[g * 16 + l];
        ASSERT_EQ(lr.NewIndex >= 0, lr.Count > 0);
        if (lr.NewIndex < 0) continue;
        // A layer's NewIndex is a combined number: the second used layer of a group renumbered to
        // 1 gets 1 * 16 + 1 = 17.
        ASSERT_EQ(lr.NewIndex, gr.NewIndex * 16 + expected_layer++);
        ASSERT_LE(lr.NewIndex, g * 16 + l);
      }
    }
    // The loop above skips the layers of unused groups, so a stray count there is caught only
    // here.
    for (int i = 0; i < 256; ++i) {  // a used pair always lies in a used group
      if (p.LayerUsage[i].Count > 0) {
        ASSERT_GT(p.GroupUsage[i / 16].Count, 0);
      }
    }
  }
}

}  // namespace
}  // namespace kelvoran
