#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/archive/records.h"
#include "util/byte_reader.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Primitives of the class-tagged object archive shared by JWW drawings and JWS symbols.
// Reads throw InputError at the end of the input; writes throw OutputError for a value
// that cannot be encoded.

// The word in front of every object: a new class with its name (the class takes the next
// index), a reference to a class by its index above kClassRefBase, or the long form whose
// 32-bit index follows with kLongClassRefFlag set.
inline constexpr uint16_t kNewClassTag = 0xFFFF;
inline constexpr uint16_t kLongClassRefTag = 0x7FFF;
inline constexpr uint16_t kClassRefBase = 0x8000;
inline constexpr uint32_t kLongClassRefFlag = 0x80000000u;

// Class-name buffer sizes of the two containers: a longer name is a read failure.
inline constexpr size_t kJwwClassNameBuffer = 2048;
inline constexpr size_t kJwsClassNameBuffer = 200;

// Object numbering of one read or one write of a whole file: classes and objects share
// one index sequence, and a class introduced anywhere is referenced everywhere after.
struct ClassTagState {
  int32_t NextIndex = 1;
  std::array<int32_t, 9> KindClassIndex{};  // by EntityKind 1..8; 0 = not introduced yet
  size_t ClassNameBuffer = kJwwClassNameBuffer;
};

// The class name a kind is introduced under ("CDataSen" .. "CDataList"); empty for a
// value outside 1..8.
ByteView ClassNameOf(EntityKind kind);

ByteString ReadArchiveString(ByteReader& in);
// Throws OutputError for a string longer than 65535 bytes: the length prefix cannot hold it.
void WriteArchiveString(ByteWriter& out, ByteView s);

uint32_t ReadObjectCount(ByteReader& in);
void WriteObjectCount(ByteWriter& out, uint32_t count);

// Reads the schema, name length and name that follow kNewClassTag. Throws
// InputError for a name longer than state.ClassNameBuffer.
ByteString ReadClassName(ByteReader& in, const ClassTagState& state);
// The tags other than a short reference to a class of this file: a new class, the long
// form, an index no class holds.
int32_t ReadOtherObjectTag(ByteReader& in, ClassTagState& state, uint16_t tag);
void WriteOtherObjectTag(ByteWriter& out, ClassTagState& state, EntityKind kind, int32_t version);

// Returns the EntityKind 1..7 of the tag, or 0 for a class that is not an entity class.
// Nearly every tag of a file is a short reference, read twice per object by a streaming
// conversion, so that case is inline.
inline int32_t ReadObjectTag(ByteReader& in, ClassTagState& state) {
  const uint16_t tag = in.U16();
  if (tag > kClassRefBase && tag != kNewClassTag) {
    const int32_t index = tag - kClassRefBase;  // from 1: no kind's 0 (not introduced) matches
    for (int32_t kind = KindLine; kind <= KindBlock; ++kind)
      if (state.KindClassIndex[kind] == index) return kind;
    return 0;
  }
  return ReadOtherObjectTag(in, state, tag);
}
inline void WriteObjectTag(ByteWriter& out, ClassTagState& state, EntityKind kind, int32_t version) {
  if (kind >= KindLine && kind <= KindBlockDef) {
    const int32_t index = state.KindClassIndex[kind];
    if (index > 0 && index < kLongClassRefTag) {
      out.U16(static_cast<uint16_t>(kClassRefBase + index));
      return;
    }
  }
  WriteOtherObjectTag(out, state, kind, version);
}
// The next index of a file's numbering of classes and objects; wraps instead of
// overflowing, as a file would need billions of tags to get there.
inline void AdvanceIndex(int32_t& index) { index = static_cast<int32_t>(static_cast<uint32_t>(index) + 1u); }
// Each object takes the next index, as a new class does. Inline: both walks count every
// object.
inline void CountObject(ClassTagState& state) { AdvanceIndex(state.NextIndex); }

// The attribute block's layout: group (4 bytes), pen style (1), pen colour (2), the pen
// width (2) from kPenWidthVersion on, layer and layer group (2 each) and flags (2).
inline constexpr size_t kPenStyleAt = 4;
inline constexpr size_t kPenColorAt = 5;
inline constexpr size_t EntBaseBytes(int32_t version) { return version >= kPenWidthVersion ? 15 : 13; }
// Where Layer lies in the block; LayerGroup follows it.
inline constexpr size_t LayerFieldAt(int32_t version) { return version >= kPenWidthVersion ? 9 : 7; }

TEntBase ReadEntBase(ByteReader& in, int32_t version);
// The copy of base that WriteEntBase stores: older versions get the older line types and
// colours, and values a kind cannot carry are replaced by that kind's default.
TEntBase NormalisedEntBase(int32_t version, EntityKind kind, const TEntBase& base);
// Whether NormalisedEntBase gives base back unchanged, answered without the copy: the
// question a writer asks of every block it might copy as it was read.
inline bool IsNormalisedEntBase(int32_t version, EntityKind kind, const TEntBase& b) {
  auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
  if (b.Layer > 15 || b.LayerGroup > 15 || b.PenWidth > 30000) return false;
  const bool line = kind == KindLine || kind == KindArc;
  // Below the extended pens every extended value is folded onto a basic one.
  if (version < kExtendedPensVersion && ((line && in(b.PenStyle, 31, 62)) || (kind <= KindSolid && b.PenColor > 100)))
    return false;
  if (line && !in(b.PenStyle, 1, 9) && !in(b.PenStyle, 11, 19) && !in(b.PenStyle, 31, 62)) return false;
  if (kind == KindPoint && b.PenStyle != 1 && b.PenStyle != 100) return false;
  if (kind == KindText && !in(b.PenStyle, 1, 9)) return false;
  if (kind <= KindSolid) {
    const unsigned basic = kind == KindSolid ? 10 : 9;
    if (!in(b.PenColor, 1, basic) && !in(b.PenColor, 101, 356)) return false;
  }
  return true;
}
// Writes a normalised copy of base; base itself is never changed.
void WriteEntBase(ByteWriter& out, int32_t version, EntityKind kind, const TEntBase& base);
void CopyEntBase(const TEntBase& source, TEntBase& target);

}  // namespace kelvoran
