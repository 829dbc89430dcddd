#include "formats/archive/block_defs.h"

#include <utility>

#include "util/text.h"

namespace kelvoran {

namespace {

// The smallest definition: a two-byte class reference, a 13-byte base of an old file,
// number, reference flag and stamp, an empty name and an empty nested count.
constexpr size_t kMinDefinitionBytes = 2 + 13 + 12 + 1 + 2;

constexpr uint32_t kStampExtended = 0x80000000u;
constexpr size_t kStampExtensionBytes = 8;

// The tag in front of a definition is read for its bytes and its index only: whatever
// class it names, a definition body follows.
void SkipDefinitionTag(ByteReader& in, ClassTagState& state) {
  uint16_t tag = in.U16();
  if (tag == kNewClassTag) {
    ReadClassName(in, state);
    CountObject(state);  // the class takes an index like any other new class
  } else if (tag == kLongClassRefTag) {
    in.U32();
  }
}

// The definitions, each handed to visitor before nested(n) walks its n objects.
template <typename Visitor, typename Nested>
void VisitDefinitions(ByteReader& in, int32_t version, ClassTagState& state, Visitor& visitor,
                      Nested&& nested) {
  uint32_t m = ReadObjectCount(in);
  in.RequireRoomFor(m, kMinDefinitionBytes, "block definition");
  visitor.BlockDefList(m);
  for (uint64_t j = 1; j <= m; ++j) {
    SkipDefinitionTag(in, state);
    TEntBlockDef def;
    def.Base = ReadEntBase(in, version);
    def.BlockNumber = in.U32();
    def.Referenced = in.U32();
    def.Stamp = in.I32();
    if (static_cast<uint32_t>(def.Stamp) & kStampExtended) {
      // The long stamp form is not kept: the definition is stamped with its position.
      in.Skip(kStampExtensionBytes);
      def.Stamp = static_cast<int32_t>(j);
    }
    def.Name = ReadArchiveString(in);
    uint32_t n = ReadObjectCount(in);
    CountObject(state);  // the definition takes its index before its nested objects
    in.RequireRoomFor(n, kMinObjectBytes, "object");
    visitor.BlockDef(def, n);
    nested(n);
  }
}

}  // namespace

void VisitBlockDefs(ByteReader& in, int32_t version, ClassTagState& state,
                    ArchiveVisitor& visitor) {
  VisitDefinitions(in, version, state, visitor,
                   [&](uint32_t n) { VisitObjects(in, version, state, n, visitor); });
}

void VisitBlockDefs(ByteReader& in, int32_t version, ClassTagState& state,
                    std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor) {
  VisitDefinitions(in, version, state, visitor,
                   [&](uint32_t n) { VisitObjects(in, version, state, n, judged_for, visitor); });
}

void ReadBlockDefs(ByteReader& in, TDrawing& drawing, ClassTagState& state) {
  DrawingBuilder builder(drawing);
  VisitBlockDefs(in, drawing.Version, state, builder);
}

void WriteBlockDefs(ByteWriter& out, int32_t version, const TDrawing& drawing,
                    ClassTagState& state, StreamFlavour flavour) {
  if (drawing.BlockDefs.size() > UINT32_MAX) throw OutputError("too many block definitions");
  ArchiveWriter writer(out, version, state, flavour);
  writer.BlockDefList(static_cast<uint32_t>(drawing.BlockDefs.size()));
  int32_t position = 0;
  for (const TEntBlockDef& def : drawing.BlockDefs) {
    writer.BlockDef(def, ObjectCountOf(def.Entities), ++position);
    WriteObjects(writer, def.Entities);
  }
}

}  // namespace kelvoran
