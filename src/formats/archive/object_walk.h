#pragma once

// The walk over object bytes, as a template on the visitor: a streaming conversion walks
// each of a million objects twice, and a walk instantiated for its own final visitor
// calls Object without a virtual call and keeps in registers what that visitor never
// reads. ObjectBytesVisitor::Objects is the same walk for any visitor.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/archive/archive.h"
#include "formats/archive/entity_stream.h"
#include "formats/image_reference.h"
#include "util/text.h"

namespace kelvoran {

// A point carries its symbol code, angle and scale only in the style that draws symbols.
inline constexpr uint8_t kPointWithExtension = 100;
// A solid carries an explicit colour only under this pen colour.
inline constexpr uint16_t kSolidWithColor = 10;

namespace object_walk {

inline constexpr uint8_t kLongStringForm = 0xFF;

// The fixed bytes of each body after its attribute block, as the reading walk reads them
// (8 for a double, 4 for a 32-bit value).
inline constexpr size_t kLineBytes = 4 * 8;                  // start and end
inline constexpr size_t kArcBytes = 7 * 8 + 4;               // centre .. flatness, full-circle flag
inline constexpr size_t kPointBytes = 2 * 8 + 4;             // position, flag
inline constexpr size_t kPointExtensionBytes = 4 + 2 * 8;    // code, angle, scale
inline constexpr size_t kTextBytes = 4 * 8 + 4 + 4 * 8;      // start, end, kind, sizes, spacing, angle
inline constexpr size_t kSolidBytes = 8 * 8;                 // four corners
inline constexpr size_t kSolidColorBytes = 4;
inline constexpr size_t kBlockBytes = 5 * 8 + 4;             // position, scales, angle, number
inline constexpr size_t kSubRecordFlagBytes = 2;

inline TEntBase EntBaseAt(const char* p, int32_t version) {
  TEntBase b;
  b.Group = LoadLittleEndian<uint32_t>(p);
  b.PenStyle = static_cast<uint8_t>(p[kPenStyleAt]);
  b.PenColor = LoadLittleEndian<uint16_t>(p + kPenColorAt);
  const size_t layer = LayerFieldAt(version);
  if (version >= kPenWidthVersion) b.PenWidth = LoadLittleEndian<uint16_t>(p + kPenColorAt + 2);
  b.Layer = LoadLittleEndian<uint16_t>(p + layer);
  b.LayerGroup = LoadLittleEndian<uint16_t>(p + layer + 2);
  b.Flags = LoadLittleEndian<uint16_t>(p + layer + 4);
  return b;
}

// Reads the object of kind at start again field by field, as the reading walk does, and
// throws the failure that walk throws: the measure calls it for a run the file cuts short.
[[noreturn, gnu::cold, gnu::noinline]] void FailAsTheReader(const ByteReader& start, int32_t version,
                                                             int32_t kind);

// Measures the object that begins at the reader's position in the layout of the reading
// walk, taking its bytes a fixed run at a time; one measure serves a whole list, so what
// holds for the walk is settled once, not per object. A run that the file cuts short is read
// again field by field from the object's start, so the failure names the field and the
// byte that the reading walk names.
class ObjectMeasure {
 public:
  ObjectMeasure(ByteReader& in, int32_t version, std::optional<StreamFlavour> judged_for, TObjectBytes& object)
      : in_(in), start_(in), version_(version), base_bytes_(EntBaseBytes(version)),
        jws_(judged_for == StreamFlavour::Jws), judged_(judged_for.has_value()), object_(object) {}

  // Fills object, whatever an earlier object left in it.
  [[gnu::always_inline]] void Measure(int32_t kind) {
    start_ = in_;
    as_written_ = judged_;
    object_.Kind = kind;
    object_.BaseCount = 0;
    object_.Text = {};
    switch (kind) {
      case KindLine: Line(); break;
      case KindArc: Base(KindArc, kArcBytes); break;
      case KindPoint: Point(); break;
      case KindText: Text(false); break;
      case KindDimension: Dimension(); break;
      case KindSolid: Solid(); break;
      case KindBlock: Base(KindBlock, kBlockBytes); break;
      default: throw InputError("object of unknown kind");
    }
    object_.Body = ByteView(start_bytes_, in_.Position() - start_.Position());
    object_.AsWritten = as_written_;
  }

 private:
  [[gnu::always_inline]] const char* Take(size_t n) {
    if (n > in_.Remaining()) [[unlikely]]
      FailAsTheReader(start_, version_, object_.Kind);
    return in_.ReadBytes(n).data();
  }

  // An attribute block of kind and fixed bytes after it; returns where the block starts.
  [[gnu::always_inline]] const char* Base(EntityKind kind, size_t after) {
    const char* p = Take(base_bytes_ + after);
    if (object_.BaseCount == 0) start_bytes_ = p;
    object_.BaseAt[object_.BaseCount++] = static_cast<uint32_t>(p - start_bytes_);
    if (as_written_) as_written_ = IsNormalisedEntBase(version_, kind, EntBaseAt(p, version_));
    return p;
  }

  [[gnu::always_inline]] void Line() { Base(KindLine, kLineBytes); }

  [[gnu::always_inline]] void Point() {
    if (static_cast<uint8_t>(Base(KindPoint, kPointBytes)[kPenStyleAt]) == kPointWithExtension)
      Take(kPointExtensionBytes);
  }

  [[gnu::always_inline]] void Solid() {
    if (LoadLittleEndian<uint16_t>(Base(KindSolid, kSolidBytes) + kPenColorAt) == kSolidWithColor)
      Take(kSolidColorBytes);
  }

  [[gnu::always_inline]] ByteView String() {
    size_t length = static_cast<uint8_t>(*Take(1));
    const bool long_form = length == kLongStringForm;
    if (long_form) length = LoadLittleEndian<uint16_t>(Take(2));
    ByteView s(Take(length), length);
    if (long_form && length < kLongStringForm) as_written_ = false;
    if (as_written_) as_written_ = PassesSaveFilter(s);
    return s;
  }

  [[gnu::always_inline]] void Text(bool is_label) {
    Base(KindText, kTextBytes);
    String();
    ByteView text = String();
    if (is_label) return;
    object_.Text = text;
    if (jws_ && text.starts_with(kTempImageMarker)) as_written_ = false;
  }

  void Dimension() {
    Base(KindDimension, 0);
    Line();
    Text(true);
    if (version_ < kDimensionSubRecordsVersion) return;
    Take(kSubRecordFlagBytes);
    Line();
    Line();
    for (int i = 0; i < 4; ++i) Point();
  }

  ByteReader& in_;
  ByteReader start_;  // at the object being measured
  const int32_t version_;
  const size_t base_bytes_;
  const bool jws_;
  const bool judged_;
  TObjectBytes& object_;
  const char* start_bytes_ = nullptr;
  bool as_written_ = false;  // so far; never set again once false
};

}  // namespace object_walk

// Walks n objects that follow a count already checked against the bytes left, handing
// each to visitor.Object; Visitor is ObjectBytesVisitor or a final visitor of its own.
template <typename Visitor>
void WalkObjectBytes(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
                     std::optional<StreamFlavour> judged_for, Visitor& visitor) {
  // Filled in place for each object in turn: a copy read back at once stalled on its own
  // stores, and clearing a fresh one per object (rep stos) cost more than the measuring.
  TObjectBytes object;
  object_walk::ObjectMeasure measure(in, version, judged_for, object);
  uint32_t i = 0;
  while (i < n) {
    int32_t kind = ReadObjectTag(in, state);
    // A class this program does not know has a body of unknown size: only its tag is
    // consumed and the next two bytes are taken as the next tag.
    if (kind == 0) continue;
    measure.Measure(kind);
    visitor.Object(object);
    CountObject(state);
    ++i;
  }
}

// An ObjectBytesVisitor whose lists are walked by WalkObjectBytes on Self, its final type.
template <typename Self>
class StaticObjectBytesVisitor : public ObjectBytesVisitor {
 public:
  void Objects(ByteReader& in, int32_t version, ClassTagState& state, uint32_t n,
               std::optional<StreamFlavour> judged_for) final {
    WalkObjectBytes(in, version, state, n, judged_for, static_cast<Self&>(*this));
  }
};

}  // namespace kelvoran
