#include "formats/jww/entity_stream.h"

#include <utility>

#include "util/text.h"

namespace kelvoran {

namespace {

// The smallest object a list can hold: a two-byte class reference, a 13-byte base of an
// old file and the 20-byte body of a point without extension. A count that the rest of
// the file cannot hold at this size is rejected before any object is read.
constexpr size_t kMinObjectBytes = 2 + 13 + 20;

// A point carries its symbol code, angle and scale only in the style that draws symbols.
constexpr uint8_t kPointWithExtension = 100;
// A solid carries an explicit colour only under this pen colour.
constexpr uint16_t kSolidWithColor = 10;
// JWS symbols cannot carry image files: a reference into the temporary image folder
// (kTempImageMarker) is cut back to a plain image reference.
constexpr ByteView kImagePrefix = "^@BM";

// ---- reading ----

TEntSen ReadLineBody(ByteReader& in, int32_t version) {
  TEntSen r;
  r.Base = ReadEntBase(in, version);
  r.StartX = in.F64();
  r.StartY = in.F64();
  r.EndX = in.F64();
  r.EndY = in.F64();
  return r;
}

TEntEnko ReadArcBody(ByteReader& in, int32_t version) {
  TEntEnko r;
  r.Base = ReadEntBase(in, version);
  r.CenterX = in.F64();
  r.CenterY = in.F64();
  r.Radius = in.F64();
  r.StartAngle = in.F64();
  r.ArcAngle = in.F64();
  r.TiltAngle = in.F64();
  r.Flatness = in.F64();
  r.FullCircle = in.U32();
  return r;
}

TEntTen ReadPointBody(ByteReader& in, int32_t version) {
  TEntTen r;
  r.Base = ReadEntBase(in, version);
  r.X = in.F64();
  r.Y = in.F64();
  r.PointFlag = in.U32();
  if (r.Base.PenStyle == kPointWithExtension) {
    r.ExtCode = in.U32();
    r.ExtAngle = in.F64();
    r.ExtScale = in.F64();
  }
  return r;
}

TEntMoji ReadTextBody(ByteReader& in, int32_t version) {
  TEntMoji r;
  r.Base = ReadEntBase(in, version);
  r.StartX = in.F64();
  r.StartY = in.F64();
  r.EndX = in.F64();
  r.EndY = in.F64();
  r.TextKind = in.U32();
  r.SizeX = in.F64();
  r.SizeY = in.F64();
  r.Spacing = in.F64();
  r.Angle = in.F64();
  r.FontName = ReadArchiveString(in);
  r.Text = ReadArchiveString(in);
  return r;
}

TEntSunpo ReadDimensionBody(ByteReader& in, int32_t version) {
  TEntSunpo r;
  r.Base = ReadEntBase(in, version);
  r.Line = ReadLineBody(in, version);
  r.Label = ReadTextBody(in, version);
  if (version >= kDimensionSubRecordsVersion) {
    r.SubRecordFlag = in.U16();
    r.SubLine1 = ReadLineBody(in, version);
    r.SubLine2 = ReadLineBody(in, version);
    r.SubPoint1 = ReadPointBody(in, version);
    r.SubPoint2 = ReadPointBody(in, version);
    r.SubPoint3 = ReadPointBody(in, version);
    r.SubPoint4 = ReadPointBody(in, version);
  } else {
    // Older files have no sub-records; they inherit the dimension's own attributes so that
    // a later write at a newer version stores sensible ones.
    CopyEntBase(r.Base, r.SubLine1.Base);
    CopyEntBase(r.Base, r.SubLine2.Base);
    for (TEntTen* p : {&r.SubPoint1, &r.SubPoint2, &r.SubPoint3, &r.SubPoint4}) {
      CopyEntBase(r.Base, p->Base);
      p->Base.PenStyle = 0;
    }
  }
  return r;
}

TEntSolid ReadSolidBody(ByteReader& in, int32_t version) {
  TEntSolid r;
  r.Base = ReadEntBase(in, version);
  r.X1 = in.F64();
  r.Y1 = in.F64();
  r.X2 = in.F64();
  r.Y2 = in.F64();
  r.X3 = in.F64();
  r.Y3 = in.F64();
  r.X4 = in.F64();
  r.Y4 = in.F64();
  if (r.Base.PenColor == kSolidWithColor) r.Color = in.U32();
  return r;
}

TEntBlock ReadBlockBody(ByteReader& in, int32_t version) {
  TEntBlock r;
  r.Base = ReadEntBase(in, version);
  r.X = in.F64();
  r.Y = in.F64();
  r.ScaleX = in.F64();
  r.ScaleY = in.F64();
  r.Angle = in.F64();
  r.BlockNumber = in.U32();
  return r;
}

// Reads the body of one object of the given kind and appends it to the lists.
void ReadEntityBody(ByteReader& in, int32_t version, int32_t kind, TEntityLists& lists) {
  switch (kind) {
    case KindLine: AppendEntity(lists, ReadLineBody(in, version)); break;
    case KindArc: AppendEntity(lists, ReadArcBody(in, version)); break;
    case KindPoint: AppendEntity(lists, ReadPointBody(in, version)); break;
    case KindText: AppendEntity(lists, ReadTextBody(in, version)); break;
    case KindDimension: AppendEntity(lists, ReadDimensionBody(in, version)); break;
    case KindSolid: AppendEntity(lists, ReadSolidBody(in, version)); break;
    case KindBlock: AppendEntity(lists, ReadBlockBody(in, version)); break;
    default: throw InputError("object of unknown kind");
  }
}

// ---- writing ----

class ObjectWriter {
 public:
  ObjectWriter(ByteWriter& out, int32_t version, StreamFlavour flavour)
      : out_(out), version_(version), flavour_(flavour) {}

  void Line(const TEntSen& r) {
    WriteEntBase(out_, version_, KindLine, r.Base);
    out_.F64(r.StartX);
    out_.F64(r.StartY);
    out_.F64(r.EndX);
    out_.F64(r.EndY);
  }

  void Arc(const TEntEnko& r) {
    WriteEntBase(out_, version_, KindArc, r.Base);
    out_.F64(r.CenterX);
    out_.F64(r.CenterY);
    out_.F64(r.Radius);
    out_.F64(r.StartAngle);
    out_.F64(r.ArcAngle);
    out_.F64(r.TiltAngle);
    out_.F64(r.Flatness);
    out_.U32(r.FullCircle);
  }

  // The extension follows the style in memory; normalisation always keeps 100 for a
  // point, so the written base announces exactly what is written.
  void Point(const TEntTen& r) {
    WriteEntBase(out_, version_, KindPoint, r.Base);
    out_.F64(r.X);
    out_.F64(r.Y);
    out_.U32(r.PointFlag);
    if (r.Base.PenStyle == kPointWithExtension) {
      out_.U32(r.ExtCode);
      out_.F64(r.ExtAngle);
      out_.F64(r.ExtScale);
    }
  }

  // A dimension label is written like a text object but keeps its text as it is.
  void Text(const TEntMoji& r, bool is_label) {
    WriteEntBase(out_, version_, KindText, r.Base);
    out_.F64(r.StartX);
    out_.F64(r.StartY);
    out_.F64(r.EndX);
    out_.F64(r.EndY);
    out_.U32(r.TextKind);
    out_.F64(r.SizeX);
    out_.F64(r.SizeY);
    out_.F64(r.Spacing);
    out_.F64(r.Angle);
    WriteArchiveString(out_, FilterControlCharsForSave(r.FontName));
    ByteString text = FilterControlCharsForSave(r.Text);
    if (flavour_ == StreamFlavour::Jws && !is_label && text.starts_with(kTempImageMarker))
      text = ByteString(kImagePrefix) + text.substr(kTempImageMarker.size());
    WriteArchiveString(out_, text);
  }

  void Dimension(const TEntSunpo& r) {
    WriteEntBase(out_, version_, KindDimension, r.Base);
    Line(r.Line);
    Text(r.Label, true);
    if (version_ < kDimensionSubRecordsVersion) return;
    out_.U16(r.SubRecordFlag);
    Line(r.SubLine1);
    Line(r.SubLine2);
    Point(r.SubPoint1);
    Point(r.SubPoint2);
    Point(r.SubPoint3);
    Point(r.SubPoint4);
  }

  void Solid(const TEntSolid& r) {
    WriteEntBase(out_, version_, KindSolid, r.Base);
    out_.F64(r.X1);
    out_.F64(r.Y1);
    out_.F64(r.X2);
    out_.F64(r.Y2);
    out_.F64(r.X3);
    out_.F64(r.Y3);
    out_.F64(r.X4);
    out_.F64(r.Y4);
    if (r.Base.PenColor == kSolidWithColor) out_.U32(r.Color);
  }

  void Block(const TEntBlock& r) {
    WriteEntBase(out_, version_, KindBlock, r.Base);
    out_.F64(r.X);
    out_.F64(r.Y);
    out_.F64(r.ScaleX);
    out_.F64(r.ScaleY);
    out_.F64(r.Angle);
    out_.U32(r.BlockNumber);
  }

 private:
  ByteWriter& out_;
  int32_t version_;
  StreamFlavour flavour_;
};

// The record an order entry names; an entry that points outside its list is a broken
// document, which the write refuses rather than reading past the list.
template <typename T>
const T& At(const std::vector<T>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    throw OutputError("order entry outside its list");
  return list[static_cast<size_t>(index)];
}

void WriteEntityObject(ByteWriter& out, int32_t version, ClassTagState& state,
                       StreamFlavour flavour, const TEntityLists& lists,
                       const TOrderEntry& entry) {
  ObjectWriter w(out, version, flavour);
  EntityKind kind = static_cast<EntityKind>(entry.Kind);
  // The record is looked up before the tag is written, so a broken entry introduces no class.
  auto emit = [&](const auto& list, auto&& body) {
    const auto& record = At(list, entry.Index);
    WriteObjectTag(out, state, kind, version);
    body(record);
  };
  switch (kind) {
    case KindLine: emit(lists.Lines, [&](const TEntSen& r) { w.Line(r); }); break;
    case KindArc: emit(lists.Arcs, [&](const TEntEnko& r) { w.Arc(r); }); break;
    case KindPoint: emit(lists.Points, [&](const TEntTen& r) { w.Point(r); }); break;
    case KindText: emit(lists.Texts, [&](const TEntMoji& r) { w.Text(r, false); }); break;
    case KindDimension: emit(lists.Dimensions, [&](const TEntSunpo& r) { w.Dimension(r); }); break;
    case KindSolid: emit(lists.Solids, [&](const TEntSolid& r) { w.Solid(r); }); break;
    case KindBlock: emit(lists.Blocks, [&](const TEntBlock& r) { w.Block(r); }); break;
    default: throw OutputError("order entry of unknown kind");
  }
}

}  // namespace

void ReadTopLevelList(ByteReader& in, TDrawing& drawing, ClassTagState& state) {
  uint32_t n = ReadObjectCount(in);
  ReadObjects(in, drawing.Version, state, drawing.Entities, n);
}

void ReadObjects(ByteReader& in, int32_t version, ClassTagState& state, TEntityLists& lists,
                 uint32_t n) {
  in.RequireRoomFor(n, kMinObjectBytes, "object");
  lists.Order.reserve(lists.Order.size() + n);
  uint32_t i = 0;
  while (i < n) {
    int32_t kind = ReadObjectTag(in, state);
    // A class this program does not know has a body of unknown size: only its tag is
    // consumed and the next two bytes are taken as the next tag.
    if (kind == 0) continue;
    ReadEntityBody(in, version, kind, lists);
    CountObject(state);
    ++i;
  }
}

void WriteTopLevelList(ByteWriter& out, int32_t version, const TDrawing& drawing,
                       ClassTagState& state, StreamFlavour flavour) {
  WriteObjectCount(out, ObjectCountOf(drawing.Entities));
  WriteObjects(out, version, state, drawing.Entities, flavour);
}

void WriteObjects(ByteWriter& out, int32_t version, ClassTagState& state,
                  const TEntityLists& lists, StreamFlavour flavour) {
  for (const TOrderEntry& entry : lists.Order) {
    WriteEntityObject(out, version, state, flavour, lists, entry);
    CountObject(state);
  }
}

uint32_t ObjectCountOf(const TEntityLists& lists) {
  if (lists.Order.size() > UINT32_MAX) throw OutputError("too many objects for one list");
  return static_cast<uint32_t>(lists.Order.size());
}

}  // namespace kelvoran
