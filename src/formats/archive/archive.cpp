/*
 * Encodes and decodes the pieces that archive objects are built from: strings, counts, class tags
 * and the attribute block. Reading and writing tags both work on a ClassTagState, which records a
 * class's index when the class is introduced and resolves later references through it, so tags
 * must be handled in file order. Attribute blocks are read as they stand, and WriteEntBase
 * corrects a copy on the way out.
 */
#include "formats/archive/archive.h"

namespace kelvoran {

namespace {

constexpr uint16_t kLongCount = 0xFFFF;
constexpr uint8_t kLongString = 0xFF;
constexpr size_t kMaxStringLength = UINT16_MAX;  // the long form's length is one word

// Class names by EntityKind; index 0 is unused.
constexpr ByteView kClassNames[9] = {
    "",          "CDataSen",   "CDataEnko",  "CDataTen",  "CDataMoji",
    "CDataSunpou", "CDataSolid", "CDataBlock", "CDataList",
};

// Zero marks a kind not introduced yet, so an index of 0 must match nothing. Kind 8, the block
// definition, is left out of the search: a reference to it gives 0, like one to an unknown class.
int32_t KindOfIndex(const ClassTagState& state, int32_t index) {
  for (int32_t kind = KindLine; kind <= KindBlock; ++kind) {
    if (state.KindClassIndex[kind] != 0 && state.KindClassIndex[kind] == index) return kind;
  }
  return 0;
}

// Older files know fewer line types and only the nine basic colours: the extended
// values are folded onto the nearest basic one.
uint8_t OldPenStyle(uint8_t style) {
  static constexpr uint8_t kMap[] = {1, 4, 3, 6, 8, 8, 2, 5, 7, 6, 6, 8, 8, 17, 17};  // 31..45
  if (style >= 31 && style <= 45) return kMap[style - 31];
  if (style >= 46 && style <= 62) return 1;
  return style;
}

uint16_t OldPenColor(uint16_t color) {
  static constexpr uint8_t kMap[] = {2, 8, 3, 6, 4, 5, 1, 2, 5, 8, 4, 3, 6, 5, 2, 2};  // 101..116
  if (color >= 101 && color <= 116) return kMap[color - 101];
  if (color >= 117 && color <= 356) return 2;
  return color;
}

bool InRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

void CheckKind(EntityKind kind) {
  if (kind < KindLine || kind > KindBlockDef) throw OutputError("unknown object kind");
}

}  // namespace

ByteView ClassNameOf(EntityKind kind) {
  if (kind < KindLine || kind > KindBlockDef) return {};
  return kClassNames[kind];
}

ByteString ReadArchiveString(ByteReader& in) {
  size_t length = in.U8();
  if (length == kLongString) length = in.U16();
  return ByteString(in.ReadBytes(length));
}

void WriteArchiveString(ByteWriter& out, ByteView s) {
  if (s.size() > kMaxStringLength) throw OutputError("string longer than 65535 bytes");
  // A string of 254 bytes still fits the one-byte prefix; 255 needs the three-byte form, because a
  // first byte of 0xFF announces the length word.
  if (s.size() < kLongString) {
    out.U8(static_cast<uint8_t>(s.size()));
  } else {
    out.U8(kLongString);
    out.U16(static_cast<uint16_t>(s.size()));
  }
  out.Bytes(s);
}

uint32_t ReadObjectCount(ByteReader& in) {
  uint16_t c = in.U16();
  return c == kLongCount ? in.U32() : c;
}

void WriteObjectCount(ByteWriter& out, uint32_t count) {
  // 65535 itself goes out in the long form, as its short form would read as the marker.
  if (count < kLongCount) {
    out.U16(static_cast<uint16_t>(count));
  } else {
    out.U16(kLongCount);
    out.U32(count);
  }
}

ByteString ReadClassName(ByteReader& in, const ClassTagState& state) {
  in.U16();  // schema: the version that wrote the class; nothing depends on it
  uint16_t length = in.U16();
  if (length > state.ClassNameBuffer) throw InputError("class name longer than its buffer");
  return ByteString(in.ReadBytes(length));
}

int32_t ReadOtherObjectTag(ByteReader& in, ClassTagState& state, uint16_t tag) {
  if (tag == kNewClassTag) {
    ByteString name = ReadClassName(in, state);
    int32_t kind = 0;
    for (int32_t k = KindLine; k <= KindBlock; ++k) {
      if (name == kClassNames[k]) kind = k;
    }
    if (kind != 0) state.KindClassIndex[kind] = state.NextIndex;
    // An unknown class still takes its index, or every later reference would be off by one.
    AdvanceIndex(state.NextIndex);
    return kind;
  }
  int32_t index;
  if (tag == kLongClassRefTag) {
    index = static_cast<int32_t>(in.U32() & ~kLongClassRefFlag);
  } else {
    // Tag 0x8000 lands here and gives index 0, which KindOfIndex never matches.
    index = static_cast<int32_t>(tag) - kClassRefBase;
  }
  return KindOfIndex(state, index);
}

void WriteOtherObjectTag(ByteWriter& out, ClassTagState& state, EntityKind kind, int32_t version) {
  CheckKind(kind);
  int32_t index = state.KindClassIndex[kind];
  if (index == 0) {
    ByteView name = kClassNames[kind];
    out.U16(kNewClassTag);
    out.U16(static_cast<uint16_t>(version));
    out.U16(static_cast<uint16_t>(name.size()));
    out.Bytes(name);
    state.KindClassIndex[kind] = state.NextIndex;
    AdvanceIndex(state.NextIndex);
  } else if (index < kLongClassRefTag) {
    // The largest index written here is 0x7FFE, as 0xFFFE; one more would give 0xFFFF, the
    // new-class tag.
    out.U16(static_cast<uint16_t>(kClassRefBase + index));
  } else {
    // kLongClassRefTag itself would read as the long form, so from there on the index
    // needs 32 bits.
    out.U16(kLongClassRefTag);
    out.U32(static_cast<uint32_t>(index) | kLongClassRefFlag);
  }
}


TEntBase ReadEntBase(ByteReader& in, int32_t version) {
  TEntBase base;
  base.Group = in.U32();
  base.PenStyle = in.U8();
  base.PenColor = in.U16();
  if (version >= kPenWidthVersion) base.PenWidth = in.U16();
  base.Layer = in.U16();
  base.LayerGroup = in.U16();
  base.Flags = in.U16();
  return base;
}

// IsNormalisedEntBase applies the same rules without a copy, so a range or folding changed here
// must be changed there too.
TEntBase NormalisedEntBase(int32_t version, EntityKind kind, const TEntBase& base) {
  CheckKind(kind);
  TEntBase b = base;
  // Folding comes before the range checks, which accept the extended values: a line of style 50
  // would otherwise keep it in an older version instead of becoming 1.
  if (version < kExtendedPensVersion) {
    if (kind == KindLine || kind == KindArc) b.PenStyle = OldPenStyle(b.PenStyle);
    if (kind <= KindSolid) b.PenColor = OldPenColor(b.PenColor);
  }
  switch (kind) {
    case KindLine:
    case KindArc:
      if (!InRange(b.PenStyle, 1, 9) && !InRange(b.PenStyle, 11, 19) && !InRange(b.PenStyle, 31, 62))
        b.PenStyle = 1;
      break;
    case KindPoint:
      if (b.PenStyle != 1 && b.PenStyle != 100) b.PenStyle = 1;
      break;
    case KindText:
      if (!InRange(b.PenStyle, 1, 9)) b.PenStyle = 1;
      break;
    default:
      break;
  }
  // Dimensions and the kinds before them take basic colours up to 9, solids also 10; blocks and
  // their definitions keep whatever colour they have.
  if (kind <= KindDimension) {
    if (!InRange(b.PenColor, 1, 9) && !InRange(b.PenColor, 101, 356)) b.PenColor = 2;
  } else if (kind == KindSolid) {
    if (!InRange(b.PenColor, 1, 10) && !InRange(b.PenColor, 101, 356)) b.PenColor = 2;
  }
  if (b.Layer > 15) b.Layer = 0;
  if (b.LayerGroup > 15) b.LayerGroup = 0;
  if (b.PenWidth > 30000) b.PenWidth = 0;
  return b;
}

void WriteEntBase(ByteWriter& out, int32_t version, EntityKind kind, const TEntBase& base) {
  TEntBase b = NormalisedEntBase(version, kind, base);
  // Field order and widths must match ReadEntBase and the offsets in the header: 15 bytes with the
  // pen width, 13 without.
  out.U32(b.Group);
  out.U8(b.PenStyle);
  out.U16(b.PenColor);
  if (version >= kPenWidthVersion) out.U16(b.PenWidth);
  out.U16(b.Layer);
  out.U16(b.LayerGroup);
  out.U16(b.Flags);
}

void CopyEntBase(const TEntBase& source, TEntBase& target) { target = source; }

}  // namespace kelvoran
