/*
 * Checks that a drawing's order list and its per-kind lists stay in step, and how many attribute
 * blocks a walk over layer references reaches.
 */
#include "formats/archive/records.h"

#include <gtest/gtest.h>

namespace kelvoran {
namespace {

TEST(Drawing, AppendEntityKeepsOrderAndListsTogether) {
  TDrawing d;
  AppendEntity(d.Entities, TEntSen{});
  AppendEntity(d.Entities, TEntSen{});
  AppendEntity(d.Entities, TEntEnko{});
  TEntMoji text;
  text.Text = "abc";
  AppendEntity(d.Entities, text);
  AppendEntity(d.Entities, TEntSen{});
  // The second number counts within one kind, so the last line is {KindLine, 2} although it is the
  // fifth object.
  EXPECT_EQ(d.Entities.Order, (std::vector<TOrderEntry>{{KindLine, 0}, {KindLine, 1}, {KindArc, 0},
                                                          {KindText, 0}, {KindLine, 2}}));
  EXPECT_EQ(d.Entities.Order.size(), 5u);
  EXPECT_EQ(d.Entities.Lines.size(), 3u);
  EXPECT_EQ(d.Entities.Texts[0].Text, "abc");

  TEntBlockDef def;
  EXPECT_TRUE(def.Entities.Order.empty());
  AppendEntity(def.Entities, TEntBlock{});
  EXPECT_EQ(def.Entities.Order.size(), 1u);
  d.BlockDefs.push_back(def);

  ClearDrawing(d);
  EXPECT_TRUE(d.Entities.Order.empty());
  EXPECT_TRUE(d.BlockDefs.empty());
  EXPECT_TRUE(d.Entities.Lines.empty());
  EXPECT_TRUE(d.Entities.Texts.empty());
}

TEST(Drawing, LayerReferencesIncludeDimensionSubRecordsFromVersion420) {
  TDrawing d;
  AppendEntity(d.Entities, TEntSunpo{});
  TEntBlockDef def;
  AppendEntity(def.Entities, TEntSen{});
  AppendEntity(def.Entities, TEntSunpo{});
  d.BlockDefs.push_back(def);
  auto count = [&] {
    int n = 0;
    ForEachLayerReference(d, [&](TEntBase&) { ++n; });
    return n;
  };
  d.Version = 419;
  // 3 for the top-level dimension (itself, its line, its label), 1 for the definition, 1 for its
  // line and 3 for its dimension make 8.
  EXPECT_EQ(count(), 3 + 1 + 1 + 3);
  d.Version = 420;
  // Two sub-lines and four sub-points add six to each dimension, giving 20.
  EXPECT_EQ(count(), 9 + 1 + 1 + 9);
}

}  // namespace
}  // namespace kelvoran
