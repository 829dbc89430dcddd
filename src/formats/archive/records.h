#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "util/byte_string.h"

namespace kelvoran {

// Versions at which the archive's objects changed their layout. A version is that of the
// drawing program that wrote the file, and both containers store it in their header.
// From here on every object's attribute block carries the pen width.
inline constexpr int32_t kPenWidthVersion = 351;
// From here on the pens include the extended line types and colours (older files know
// only the nine basic colours); dimensions gained their sub-records in the same version.
inline constexpr int32_t kExtendedPensVersion = 420;

// The kinds of objects in the object archive of JWW and JWS files. The values are those
// stored in TOrderEntry and select the write-time attribute checks.
enum EntityKind : int32_t {
  KindLine = 1,
  KindArc = 2,
  KindPoint = 3,
  KindText = 4,
  KindDimension = 5,
  KindSolid = 6,
  KindBlock = 7,
  KindBlockDef = 8,
};

// Attribute block that opens every entity and every block definition.
struct TEntBase {
  uint32_t Group = 0;
  uint8_t PenStyle = 0;    // in a point, 100 means the point carries its extension
  uint16_t PenColor = 0;   // in a solid, 10 means the solid carries an explicit colour
  uint16_t PenWidth = 0;   // files below kPenWidthVersion have none
  uint16_t Layer = 0;      // 0..15 within the group
  uint16_t LayerGroup = 0; // 0..15
  uint16_t Flags = 0;
  bool operator==(const TEntBase&) const = default;
};

struct TEntSen {
  TEntBase Base;
  double StartX = 0, StartY = 0, EndX = 0, EndY = 0;
  bool operator==(const TEntSen&) const = default;
};

struct TEntEnko {
  TEntBase Base;
  double CenterX = 0, CenterY = 0, Radius = 0, StartAngle = 0, ArcAngle = 0, TiltAngle = 0,
         Flatness = 0;
  uint32_t FullCircle = 0;
  bool operator==(const TEntEnko&) const = default;
};

struct TEntTen {
  TEntBase Base;
  double X = 0, Y = 0;
  uint32_t PointFlag = 0;
  uint32_t ExtCode = 0;  // ExtCode, ExtAngle, ExtScale: only when PenStyle is 100
  double ExtAngle = 0, ExtScale = 0;
  bool operator==(const TEntTen&) const = default;
};

struct TEntMoji {
  TEntBase Base;
  double StartX = 0, StartY = 0, EndX = 0, EndY = 0;
  uint32_t TextKind = 0;
  double SizeX = 0, SizeY = 0, Spacing = 0, Angle = 0;
  ByteString FontName;
  ByteString Text;  // a text beginning with "^@BM" places an image
  bool operator==(const TEntMoji&) const = default;
};

// From this version on a dimension carries its extension lines and points, and their
// layers count like those of any entity.
inline constexpr int32_t kDimensionSubRecordsVersion = kExtendedPensVersion;

struct TEntSunpo {
  TEntBase Base;
  TEntSen Line;
  TEntMoji Label;
  // From kDimensionSubRecordsVersion on the file carries the flag and six sub-records;
  // below it the reader fills them with copies of the dimension's own attributes.
  uint16_t SubRecordFlag = 0;
  TEntSen SubLine1, SubLine2;
  TEntTen SubPoint1, SubPoint2, SubPoint3, SubPoint4;
  bool operator==(const TEntSunpo&) const = default;
};

struct TEntSolid {
  TEntBase Base;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0, X4 = 0, Y4 = 0;
  uint32_t Color = 0;  // only when PenColor is 10
  bool operator==(const TEntSolid&) const = default;
};

struct TEntBlock {
  TEntBase Base;
  double X = 0, Y = 0, ScaleX = 0, ScaleY = 0, Angle = 0;
  uint32_t BlockNumber = 0;  // carried unchanged, never resolved
  bool operator==(const TEntBlock&) const = default;
};

struct TOrderEntry {
  int32_t Kind = 0;   // EntityKind 1..7
  int32_t Index = 0;  // position in the list of that kind
  bool operator==(const TOrderEntry&) const = default;
};

// The entity lists of one owner (the drawing's top level or one block definition): the
// file order of the objects and one list per kind. Counts are the lists' lengths.
struct TEntityLists {
  std::vector<TOrderEntry> Order;
  std::vector<TEntSen> Lines;
  std::vector<TEntEnko> Arcs;
  std::vector<TEntTen> Points;
  std::vector<TEntMoji> Texts;
  std::vector<TEntSunpo> Dimensions;
  std::vector<TEntSolid> Solids;
  std::vector<TEntBlock> Blocks;

  bool operator==(const TEntityLists&) const = default;
};

struct TEntBlockDef {
  TEntBase Base;
  uint32_t BlockNumber = 0;
  uint32_t Referenced = 0;
  int32_t Stamp = 0;
  ByteString Name;
  TEntityLists Entities;
  bool operator==(const TEntBlockDef&) const = default;
};

// One row per layer group (index = group). A JWS file carries only the scales.
struct TLayerGroup {
  int32_t State = 0;
  int32_t WriteLayer = 0;  // current layer 0..15 within this group
  double Scale = 0;
  int32_t Protect = 0;
  ByteString Name;
  bool operator==(const TLayerGroup&) const = default;
};

// One row per layer (index = group * 16 + layer).
struct TLayer {
  int32_t State = 0;
  int32_t Protect = 0;
  ByteString Name;
  bool operator==(const TLayer&) const = default;
};

// The document of one JWW drawing or JWS symbol: the version, the top-level entities,
// the block definitions and the layer tables. The rest of each format's header lives
// with its format.
struct TDrawing {
  int32_t Version = 0;
  TEntityLists Entities;
  std::vector<TEntBlockDef> BlockDefs;
  std::array<TLayerGroup, 16> LayerGroups{};
  std::array<TLayer, 256> Layers{};

  uint32_t ObjectCount() const { return static_cast<uint32_t>(Entities.Order.size()); }
  uint32_t BlockDefCount() const { return static_cast<uint32_t>(BlockDefs.size()); }
};

// Appends the record to the list of its kind and notes it in Order.
void AppendEntity(TEntityLists& lists, TEntSen record);
void AppendEntity(TEntityLists& lists, TEntEnko record);
void AppendEntity(TEntityLists& lists, TEntTen record);
void AppendEntity(TEntityLists& lists, TEntMoji record);
void AppendEntity(TEntityLists& lists, TEntSunpo record);
void AppendEntity(TEntityLists& lists, TEntSolid record);
void AppendEntity(TEntityLists& lists, TEntBlock record);

// Releases every list, record and string and empties the layer tables' contents
// (rows are reset to their zero state; the format's clear sets its own defaults).
void ClearDrawing(TDrawing& drawing);

// Calls f(base) for every TEntBase of one record that carries a layer reference: a
// dimension's own base, its Line and Label, and its six sub-records only when
// with_dimension_subrecords (below that version they are copies, never stored).
template <typename Record, typename F>
void ForEachLayerReferenceOf(Record& r, bool, F&& f) {
  f(r.Base);
}
template <typename Dimension, typename F>
  requires requires(Dimension& d) { d.SubPoint4; }
void ForEachLayerReferenceOf(Dimension& r, bool with_dimension_subrecords, F&& f) {
  f(r.Base);
  f(r.Line.Base);
  f(r.Label.Base);
  if (with_dimension_subrecords) {
    f(r.SubLine1.Base);
    f(r.SubLine2.Base);
    f(r.SubPoint1.Base);
    f(r.SubPoint2.Base);
    f(r.SubPoint3.Base);
    f(r.SubPoint4.Base);
  }
}

// Calls f(base) for every TEntBase of the list set that carries a layer reference, in
// the order the layer packer visits them: lines, arcs, points, texts, dimensions, solids,
// blocks.
template <typename Lists, typename F>
void ForEachLayerReference(Lists& lists, bool with_dimension_subrecords, F&& f) {
  for (auto& r : lists.Lines) f(r.Base);
  for (auto& r : lists.Arcs) f(r.Base);
  for (auto& r : lists.Points) f(r.Base);
  for (auto& r : lists.Texts) f(r.Base);
  for (auto& r : lists.Dimensions) ForEachLayerReferenceOf(r, with_dimension_subrecords, f);
  for (auto& r : lists.Solids) f(r.Base);
  for (auto& r : lists.Blocks) f(r.Base);
}

// Every layer reference of a drawing: the top level, then each block definition's own
// base and its nested lists.
template <typename Drawing, typename F>
void ForEachLayerReference(Drawing& drawing, F&& f) {
  bool sub = drawing.Version >= kDimensionSubRecordsVersion;
  ForEachLayerReference(drawing.Entities, sub, f);
  for (auto& def : drawing.BlockDefs) {
    f(def.Base);
    ForEachLayerReference(def.Entities, sub, f);
  }
}

}  // namespace kelvoran
