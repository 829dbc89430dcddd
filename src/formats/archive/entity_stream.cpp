#include "formats/archive/entity_stream.h"

#include <cstring>
#include <utility>

#include "formats/image_reference.h"
#include "formats/archive/object_walk.h"
#include "util/text.h"

namespace kelvoran {

namespace {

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

// Reads the body of one object of the given kind and hands it to the visitor.
void VisitEntityBody(ByteReader& in, int32_t version, int32_t kind, ArchiveVisitor& visitor) {
  switch (kind) {
    case KindLine: { TEntSen r = ReadLineBody(in, version); visitor.Object(r); break; }
    case KindArc: { TEntEnko r = ReadArcBody(in, version); visitor.Object(r); break; }
    case KindPoint: { TEntTen r = ReadPointBody(in, version); visitor.Object(r); break; }
    case KindText: { TEntMoji r = ReadTextBody(in, version); visitor.Object(r); break; }
    case KindDimension: { TEntSunpo r = ReadDimensionBody(in, version); visitor.Object(r); break; }
    case KindSolid: { TEntSolid r = ReadSolidBody(in, version); visitor.Object(r); break; }
    case KindBlock: { TEntBlock r = ReadBlockBody(in, version); visitor.Object(r); break; }
    default: throw InputError("object of unknown kind");
  }
}

// ---- measuring ----

// The record an order entry names; an entry that points outside its list is a broken
// document, which the write refuses rather than reading past the list.
template <typename T>
const T& At(const std::vector<T>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    throw OutputError("order entry outside its list");
  return list[static_cast<size_t>(index)];
}

}  // namespace

// ---- reading ----

void VisitTopLevelList(ByteReader& in, int32_t version, ClassTagState& state,
                       ArchiveVisitor& visitor) {
  uint32_t n = ReadObjectCount(in);
  in.RequireRoomFor(n, kMinObjectBytes, "object");
  visitor.ObjectList(n);
  VisitObjects(in, version, state, n, visitor);
}

void VisitObjects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                  ArchiveVisitor& visitor) {
  in.RequireRoomFor(n, kMinObjectBytes, "object");
  uint32_t i = 0;
  while (i < n) {
    int32_t kind = ReadObjectTag(in, state);
    // A class this program does not know has a body of unknown size: only its tag is
    // consumed and the next two bytes are taken as the next tag.
    if (kind == 0) continue;
    VisitEntityBody(in, version, kind, visitor);
    CountObject(state);
    ++i;
  }
}

void VisitTopLevelList(ByteReader& in, int32_t version, ClassTagState& state,
                       std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor) {
  uint32_t n = ReadObjectCount(in);
  in.RequireRoomFor(n, kMinObjectBytes, "object");
  visitor.ObjectList(n);
  VisitObjects(in, version, state, n, judged_for, visitor);
}

void VisitObjects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                  std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor) {
  in.RequireRoomFor(n, kMinObjectBytes, "object");
  visitor.Objects(in, version, state, n, judged_for);
}

void ObjectBytesVisitor::Objects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                                 std::optional<StreamFlavour> judged_for) {
  WalkObjectBytes(in, version, state, n, judged_for, *this);
}

void object_walk::FailAsTheReader(const ByteReader& start, int32_t version, int32_t kind) {
  ByteReader again = start;
  IgnoringArchiveVisitor discard;
  VisitEntityBody(again, version, kind, discard);
  throw InputError("object runs past the end of the file");  // the reader always throws first
}

void VisitDecoded(const TObjectBytes& object, int32_t version, ArchiveVisitor& visitor) {
  ByteReader in(object.Body);
  VisitEntityBody(in, version, object.Kind, visitor);
}

void ReadTopLevelList(ByteReader& in, TDrawing& drawing, ClassTagState& state) {
  DrawingBuilder builder(drawing);
  VisitTopLevelList(in, drawing.Version, state, builder);
}

void DrawingBuilder::ObjectList(uint32_t count) {
  lists_ = &drawing_.Entities;
  lists_->Order.reserve(lists_->Order.size() + count);
}

void DrawingBuilder::BlockDefList(uint32_t) { drawing_.BlockDefs.clear(); }

void DrawingBuilder::BlockDef(TEntBlockDef& def, uint32_t count) {
  drawing_.BlockDefs.push_back(std::move(def));
  lists_ = &drawing_.BlockDefs.back().Entities;
  lists_->Order.reserve(count);
}

// ---- writing ----

void ArchiveWriter::Line(const TEntSen& r) {
  WriteEntBase(out_, version_, KindLine, r.Base);
  out_.F64(r.StartX);
  out_.F64(r.StartY);
  out_.F64(r.EndX);
  out_.F64(r.EndY);
}

void ArchiveWriter::Arc(const TEntEnko& r) {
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
void ArchiveWriter::Point(const TEntTen& r) {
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
void ArchiveWriter::Text(const TEntMoji& r, bool is_label) {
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
  // JWS symbols cannot carry image files: a reference into the temporary image folder is
  // cut back to a plain image reference.
  if (flavour_ == StreamFlavour::Jws && !is_label && text.starts_with(kTempImageMarker))
    text = ByteString(kImagePrefix) + text.substr(kTempImageMarker.size());
  WriteArchiveString(out_, text);
}

void ArchiveWriter::Dimension(const TEntSunpo& r) {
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

void ArchiveWriter::Solid(const TEntSolid& r) {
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

void ArchiveWriter::Block(const TEntBlock& r) {
  WriteEntBase(out_, version_, KindBlock, r.Base);
  out_.F64(r.X);
  out_.F64(r.Y);
  out_.F64(r.ScaleX);
  out_.F64(r.ScaleY);
  out_.F64(r.Angle);
  out_.U32(r.BlockNumber);
}

// Each object takes one index after the one its class may have taken.
void ArchiveWriter::Object(const TEntSen& r) { Tag(KindLine); Line(r); CountObject(state_); }
void ArchiveWriter::Object(const TEntEnko& r) { Tag(KindArc); Arc(r); CountObject(state_); }
void ArchiveWriter::Object(const TEntTen& r) { Tag(KindPoint); Point(r); CountObject(state_); }
void ArchiveWriter::Object(const TEntMoji& r) { Tag(KindText); Text(r, false); CountObject(state_); }
void ArchiveWriter::Object(const TEntSunpo& r) { Tag(KindDimension); Dimension(r); CountObject(state_); }
void ArchiveWriter::Object(const TEntSolid& r) { Tag(KindSolid); Solid(r); CountObject(state_); }
void ArchiveWriter::Object(const TEntBlock& r) { Tag(KindBlock); Block(r); CountObject(state_); }

char* ArchiveWriter::ObjectAsReadWithClass(const TObjectBytes& object) {
  Tag(static_cast<EntityKind>(object.Kind));
  char* body = out_.Claim(object.Body.size());
  std::memcpy(body, object.Body.data(), object.Body.size());
  CountObject(state_);
  return body;
}

void ArchiveWriter::BlockDef(const TEntBlockDef& def, uint32_t count, int32_t position) {
  Tag(KindBlockDef);
  WriteEntBase(out_, version_, KindBlockDef, def.Base);
  out_.U32(def.BlockNumber);
  out_.U32(def.Referenced);
  // A negative stamp would announce the long form the reader expects eight more bytes
  // after; like the reader, store the position instead.
  out_.I32(def.Stamp < 0 ? position : def.Stamp);
  WriteArchiveString(out_, FilterControlCharsForSave(def.Name));
  WriteObjectCount(out_, count);
  CountObject(state_);  // the definition takes its index before its objects
}

void WriteTopLevelList(ByteWriter& out, int32_t version, const TDrawing& drawing,
                       ClassTagState& state, StreamFlavour flavour) {
  ArchiveWriter writer(out, version, state, flavour);
  writer.ObjectList(ObjectCountOf(drawing.Entities));
  WriteObjects(writer, drawing.Entities);
}

void WriteObjects(ArchiveWriter& writer, const TEntityLists& lists) {
  // Each record is looked up before its tag is written, so a broken entry introduces no class.
  for (const TOrderEntry& entry : lists.Order) {
    switch (entry.Kind) {
      case KindLine: writer.Object(At(lists.Lines, entry.Index)); break;
      case KindArc: writer.Object(At(lists.Arcs, entry.Index)); break;
      case KindPoint: writer.Object(At(lists.Points, entry.Index)); break;
      case KindText: writer.Object(At(lists.Texts, entry.Index)); break;
      case KindDimension: writer.Object(At(lists.Dimensions, entry.Index)); break;
      case KindSolid: writer.Object(At(lists.Solids, entry.Index)); break;
      case KindBlock: writer.Object(At(lists.Blocks, entry.Index)); break;
      default: throw OutputError("order entry of unknown kind");
    }
  }
}

uint32_t ObjectCountOf(const TEntityLists& lists) {
  if (lists.Order.size() > UINT32_MAX) throw OutputError("too many objects for one list");
  return static_cast<uint32_t>(lists.Order.size());
}

}  // namespace kelvoran
