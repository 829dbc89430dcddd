#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "formats/archive/archive.h"
#include "formats/archive/records.h"

namespace kelvoran {

// Which container writes the stream: JWS rewrites "^@BM%temp%" image references in the
// Text of text objects to "^@BM"; JWW keeps them and stores the images instead.
enum class StreamFlavour { Jww, Jws };

// The smallest object a list can hold: a two-byte class reference, a 13-byte base of an
// old file and the 20-byte body of a point without extension. A count that the rest of
// the file cannot hold at this size is rejected before any object is read.
inline constexpr size_t kMinObjectBytes = 2 + 13 + 20;

// Receives the archive's lists and objects one at a time, in file order, as the reader
// meets them. The document reader stores them; a conversion that never builds the
// document counts their layers on a first walk and remaps and writes each on a second.
// A record handed over belongs to the visitor, which may change it or move from it.
class ArchiveVisitor {
 public:
  virtual ~ArchiveVisitor() = default;
  // The count of the top-level list, checked against the bytes left; its objects follow.
  virtual void ObjectList(uint32_t count) = 0;
  virtual void Object(TEntSen& r) = 0;
  virtual void Object(TEntEnko& r) = 0;
  virtual void Object(TEntTen& r) = 0;
  virtual void Object(TEntMoji& r) = 0;
  virtual void Object(TEntSunpo& r) = 0;
  virtual void Object(TEntSolid& r) = 0;
  virtual void Object(TEntBlock& r) = 0;
  // The count of the block-definition list, checked against the bytes left.
  virtual void BlockDefList(uint32_t count) = 0;
  // One definition without its objects; count objects of its own follow it.
  virtual void BlockDef(TEntBlockDef& def, uint32_t count) = 0;
};

// A visitor that keeps nothing it is handed; one that wants a single kind overrides that.
class IgnoringArchiveVisitor : public ArchiveVisitor {
 public:
  void ObjectList(uint32_t) override {}
  void Object(TEntSen&) override {}
  void Object(TEntEnko&) override {}
  void Object(TEntTen&) override {}
  void Object(TEntMoji&) override {}
  void Object(TEntSunpo&) override {}
  void Object(TEntSolid&) override {}
  void Object(TEntBlock&) override {}
  void BlockDefList(uint32_t) override {}
  void BlockDef(TEntBlockDef&, uint32_t) override {}
};

// One object as the file holds it, measured rather than decoded: its kind, the bytes after
// its tag, and where in them each attribute block that carries a layer reference begins,
// in the order of ForEachLayerReferenceOf (a dimension's own, its line's and its label's,
// then its six sub-records from kDimensionSubRecordsVersion on).
struct TObjectBytes {
  int32_t Kind = 0;  // EntityKind 1..7
  ByteView Body;
  uint32_t BaseCount = 0;
  std::array<uint32_t, 9> BaseAt{};
  // The Text of a text object (not of a dimension's label), for a walk that looks for
  // image references without decoding the object.
  ByteView Text;
  // Whether ArchiveWriter, at the version read and for the container of the walk, writes
  // the decoded object as Body again but for its layer pairs: every attribute block is
  // normalised already, every string passes the save filter and has the short length
  // form where that fits, and no image reference is cut back. Most files were written so.
  // Judged only for a walk that names the container; false otherwise.
  bool AsWritten = false;
};

// The objects of a walk as bytes: a conversion whose output keeps most records as they
// are copies those and decodes only the others (VisitDecoded).
class ObjectBytesVisitor {
 public:
  virtual ~ObjectBytesVisitor() = default;
  virtual void ObjectList(uint32_t count) = 0;
  virtual void Object(const TObjectBytes& object) = 0;
  // Walks the n objects of a list (count checked already), handing each to Object: here
  // through the virtual call; a StaticObjectBytesVisitor (object_walk.h) calls its own.
  virtual void Objects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                       std::optional<StreamFlavour> judged_for);
  virtual void BlockDefList(uint32_t count) = 0;
  virtual void BlockDef(TEntBlockDef& def, uint32_t count) = 0;
};

// Reads the top-level list (count and objects) and hands it to visitor.
void VisitTopLevelList(ByteReader& in, int32_t version, ClassTagState& state,
                       ArchiveVisitor& visitor);
// Reads n objects that follow a count already read.
void VisitObjects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                  ArchiveVisitor& visitor);

// The same walks over object bytes: the same bytes consumed and the same failures with the
// same reasons as the reading walks, each object's size checked once. AsWritten is judged
// for the writer of judged_for's container, when one is named.
void VisitTopLevelList(ByteReader& in, int32_t version, ClassTagState& state,
                       std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor);
void VisitObjects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                  std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor);
// Decodes the bytes of one object and hands the record to visitor, as the reading walk does.
void VisitDecoded(const TObjectBytes& object, int32_t version, ArchiveVisitor& visitor);

void ReadTopLevelList(ByteReader& in, TDrawing& drawing, ClassTagState& state);

// Writes an archive an object at a time: the tags and numbering of one file's
// ClassTagState, the bodies in the layout of the version written. The document writer
// and the streaming conversion both write through it, so their bytes cannot differ.
class ArchiveWriter {
 public:
  ArchiveWriter(ByteWriter& out, int32_t version, ClassTagState& state, StreamFlavour flavour)
      : out_(out), version_(version), state_(state), flavour_(flavour) {}

  void ObjectList(uint32_t count) { WriteObjectCount(out_, count); }
  void Object(const TEntSen& r);
  void Object(const TEntEnko& r);
  void Object(const TEntTen& r);
  void Object(const TEntMoji& r);
  void Object(const TEntSunpo& r);
  void Object(const TEntSolid& r);
  void Object(const TEntBlock& r);
  // Writes the tag of an object marked AsWritten, read at this writer's version, and its
  // body as it is; returns that copy of the body, whose layer pairs the caller then sets.
  // Nearly every object's tag is the short reference to a class written before it, so
  // that tag and the body are stored with one claim of room, inline in the copying walk.
  char* ObjectAsRead(const TObjectBytes& object) {
    const int32_t index = state_.KindClassIndex[object.Kind];
    if (index <= 0 || index >= kLongClassRefTag) [[unlikely]]
      return ObjectAsReadWithClass(object);
    char* tag = out_.Claim(kShortTagBytes + object.Body.size());
    StoreLittleEndian(tag, static_cast<uint16_t>(kClassRefBase + index));
    std::memcpy(tag + kShortTagBytes, object.Body.data(), object.Body.size());
    CountObject(state_);
    return tag + kShortTagBytes;
  }
  void BlockDefList(uint32_t count) { WriteObjectCount(out_, count); }
  // One definition up to its object count; position counts the definitions from 1.
  void BlockDef(const TEntBlockDef& def, uint32_t count, int32_t position);

  ByteWriter& Out() { return out_; }

 private:
  void Line(const TEntSen& r);
  void Arc(const TEntEnko& r);
  void Point(const TEntTen& r);
  void Text(const TEntMoji& r, bool is_label);
  void Dimension(const TEntSunpo& r);
  void Solid(const TEntSolid& r);
  void Block(const TEntBlock& r);
  void Tag(EntityKind kind) { WriteObjectTag(out_, state_, kind, version_); }
  // ObjectAsRead for a tag that introduces the class or takes the long form.
  char* ObjectAsReadWithClass(const TObjectBytes& object);
  static constexpr size_t kShortTagBytes = 2;

  ByteWriter& out_;
  int32_t version_;
  ClassTagState& state_;
  StreamFlavour flavour_;
};

void WriteTopLevelList(ByteWriter& out, int32_t version, const TDrawing& drawing,
                       ClassTagState& state, StreamFlavour flavour);
void WriteObjects(ArchiveWriter& writer, const TEntityLists& lists);

// The object count a list is written with: the length of its Order. Throws OutputError
// when that does not fit the 32-bit count.
uint32_t ObjectCountOf(const TEntityLists& lists);

// Stores what a visit hands over in a drawing: the top-level list in its Entities, the
// block definitions with their objects in BlockDefs.
class DrawingBuilder final : public ArchiveVisitor {
 public:
  explicit DrawingBuilder(TDrawing& drawing) : drawing_(drawing), lists_(&drawing.Entities) {}
  void ObjectList(uint32_t count) override;
  void Object(TEntSen& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntEnko& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntTen& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntMoji& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntSunpo& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntSolid& r) override { AppendEntity(*lists_, std::move(r)); }
  void Object(TEntBlock& r) override { AppendEntity(*lists_, std::move(r)); }
  void BlockDefList(uint32_t count) override;
  void BlockDef(TEntBlockDef& def, uint32_t count) override;

 private:
  TDrawing& drawing_;
  TEntityLists* lists_;  // where the objects of the list being read go
};

}  // namespace kelvoran
