#include "packing/stream_drawing.h"

#include "formats/archive/archive.h"
#include "formats/archive/block_defs.h"
#include "formats/archive/entity_stream.h"
#include "formats/archive/object_walk.h"
#include "formats/image_reference.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/header.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"
#include "packing/pack_drawing.h"
#include "packing/pack_references.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// Whether the counter keeps the texts that place bound images: a drawing's do, a symbol
// carries no images.
enum class ImageTexts { Keep, Drop };

// The first walk: every layer reference is counted, in the order the records come; the
// map does not depend on that order. The objects are measured, not decoded: the walk over
// bytes fails where the reader fails, and the pairs are read where the attribute blocks
// lie. The header is read before the first list, so the version is known when the list's
// count arrives. A JWW drawing that carries images keeps the texts that place them
// (decoded, in the head's own lists), which decide the images stored back.

class ReferenceCounter final : public StaticObjectBytesVisitor<ReferenceCounter> {
 public:
  ReferenceCounter(LayerPacker& packer, TDrawing& head, ImageTexts image_texts)
      : packer_(packer), head_(head), keeps_image_texts_(image_texts == ImageTexts::Keep) {}

  void ObjectList(uint32_t) override {
    layer_at_ = LayerFieldAt(head_.Version);
    if (keeps_image_texts_ && head_.Version >= kBindImageVersion) keeper_.Texts = &head_.Entities;
  }
  [[gnu::always_inline]] void Object(const TObjectBytes& object) override {
    for (uint32_t i = 0; i < object.BaseCount; ++i) {
      const char* pair = object.Body.data() + object.BaseAt[i] + layer_at_;
      packer_.CountPair(LoadLittleEndian<uint16_t>(pair), LoadLittleEndian<uint16_t>(pair + 2));
    }
    if (keeper_.Texts && object.Kind == KindText && object.Text.starts_with(kTempImageMarker))
      VisitDecoded(object, head_.Version, keeper_);
  }
  void BlockDefList(uint32_t) override {}
  void BlockDef(TEntBlockDef& def, uint32_t) override { CountReference(packer_, def.Base); }

 private:
  // Stores the decoded texts that place images; only texts are handed to it.
  struct ImageTextKeeper final : IgnoringArchiveVisitor {
    using IgnoringArchiveVisitor::Object;
    void Object(TEntMoji& r) override { AppendEntity(*Texts, std::move(r)); }
    TEntityLists* Texts = nullptr;
  };

  LayerPacker& packer_;
  TDrawing& head_;
  bool keeps_image_texts_;
  size_t layer_at_ = 0;
  ImageTextKeeper keeper_;
};

// The second walk: each record is remapped and written as soon as it is read.
class RemapWriter final : public ArchiveVisitor {
 public:
  RemapWriter(ArchiveWriter& writer, const LayerPacker& packer, LayerPacker& remapped, bool with_subrecords)
      : writer_(writer), packer_(packer), remapped_(remapped), sub_(with_subrecords) {}

  void ObjectList(uint32_t count) override { writer_.ObjectList(count); }
  void Object(TEntSen& r) override { Emit(r); }
  void Object(TEntEnko& r) override { Emit(r); }
  void Object(TEntTen& r) override { Emit(r); }
  void Object(TEntMoji& r) override { Emit(r); }
  void Object(TEntSunpo& r) override { Emit(r); }
  void Object(TEntSolid& r) override { Emit(r); }
  void Object(TEntBlock& r) override { Emit(r); }
  void BlockDefList(uint32_t count) override { writer_.BlockDefList(count); }
  void BlockDef(TEntBlockDef& def, uint32_t count) override {
    Remap(def);
    writer_.BlockDef(def, count, ++position_);
  }

 private:
  template <typename Record>
  void Remap(Record& r) {
    ForEachLayerReferenceOf(r, sub_, [&](TEntBase& b) {
      CountReference(remapped_, b);
      packer_.RemapPair(b.Layer, b.LayerGroup);
    });
  }
  template <typename Record>
  void Emit(Record& r) {
    Remap(r);
    writer_.Object(r);
  }

  ArchiveWriter& writer_;
  const LayerPacker& packer_;
  LayerPacker& remapped_;
  bool sub_;
  int32_t position_ = 0;
};

// The second walk when the version written is the one read: an object that the writer
// would give back as it is (nearly all of them) is copied, and its layer pairs are
// remapped in the copy; the others are decoded and written field by field. The counts are
// those of the decoding walk: the same pairs, in the same order.
class RemapCopier final : public StaticObjectBytesVisitor<RemapCopier> {
 public:
  RemapCopier(ArchiveWriter& writer, RemapWriter& decoded, const LayerPacker& packer, LayerPacker& remapped,
              int32_t version)
      : writer_(writer), decoded_(decoded), packer_(packer), remapped_(remapped), version_(version),
        layer_at_(LayerFieldAt(version)) {}

  void ObjectList(uint32_t count) override { decoded_.ObjectList(count); }
  [[gnu::always_inline]] void Object(const TObjectBytes& object) override {
    if (!object.AsWritten) {
      VisitDecoded(object, version_, decoded_);
      return;
    }
    char* body = writer_.ObjectAsRead(object);
    for (uint32_t i = 0; i < object.BaseCount; ++i) {
      char* pair = body + object.BaseAt[i] + layer_at_;
      uint16_t layer = LoadLittleEndian<uint16_t>(pair);
      uint16_t group = LoadLittleEndian<uint16_t>(pair + 2);
      remapped_.CountPair(layer, group);
      packer_.RemapPair(layer, group);
      StoreLittleEndian(pair, layer);
      StoreLittleEndian(pair + 2, group);
    }
  }
  void BlockDefList(uint32_t count) override { decoded_.BlockDefList(count); }
  void BlockDef(TEntBlockDef& def, uint32_t count) override { decoded_.BlockDef(def, count); }

 private:
  ArchiveWriter& writer_;
  RemapWriter& decoded_;
  const LayerPacker& packer_;
  LayerPacker& remapped_;
  int32_t version_;
  size_t layer_at_;
};

// The second walk of the archive, from its first byte, with the class-name limit of the
// first walk: the bytes are the same, so it meets no failure the first did not.
void RewriteArchive(ByteView archive, int32_t read_version, int32_t written_version, size_t name_buffer,
                    StreamFlavour flavour, ArchiveWriter& writer, const LayerPacker& packer,
                    LayerPacker& remapped) {
  ByteReader in(archive);
  ClassTagState read_state;
  read_state.ClassNameBuffer = name_buffer;
  remapped.ResetUsage();
  RemapWriter remap(writer, packer, remapped, read_version >= kDimensionSubRecordsVersion);
  if (read_version != written_version) {  // a symbol moved on to a later layout
    VisitTopLevelList(in, read_version, read_state, remap);
    VisitBlockDefs(in, read_version, read_state, remap);
    return;
  }
  RemapCopier copier(writer, remap, packer, remapped, read_version);
  VisitTopLevelList(in, read_version, read_state, flavour, copier);
  VisitBlockDefs(in, read_version, read_state, flavour, copier);
}

// Counts and maps as PackReferences does, over a walk instead of a document.
template <typename Walk>
bool CountAndMap(LayerPacker& packer, Walk&& walk) {
  packer.ResetUsage();
  if (!walk()) return false;
  packer.BuildPackingMap();
  return true;
}

}  // namespace

bool PlanJwwStream(ByteView source, TJwwStream& stream, LayerPacker& packer, std::string* reason) {
  return CountAndMap(packer, [&] {
    ReferenceCounter counter(packer, stream.Head.Drawing, ImageTexts::Keep);
    return VisitJwwFile(source, stream.Head, counter, &stream.ArchiveStart, reason);
  });
}

bool WriteJwwStream(ByteView source, TJwwStream& stream, const LayerPacker& packer,
                    ByteWriter& out, LayerPacker& remapped, std::string* reason) {
  return RunFileOperation(
      [&] {
        TJwwDocument& head = stream.Head;
        MoveJwwTables(head, packer);
        const int32_t version = head.Header.Version;  // written as read
        WriteJwwHeader(out, head, version);
        ClassTagState state;
        ArchiveWriter writer(out, version, state, StreamFlavour::Jww);
        RewriteArchive(source.substr(stream.ArchiveStart), head.Drawing.Version, version,
                       kJwwClassNameBuffer, StreamFlavour::Jww, writer, packer, remapped);
        if (version >= kBindImageVersion) WriteBindImages(out, head);
        return true;
      },
      reason);
}

bool PlanJwsStream(ByteView source, TJwsStream& stream, LayerPacker& packer, std::string* reason) {
  return CountAndMap(packer, [&] {
    ReferenceCounter counter(packer, stream.Head.Drawing, ImageTexts::Drop);
    return VisitJwsFile(source, stream.Head, counter, &stream.ArchiveStart, reason);
  });
}

bool WriteJwsStream(ByteView source, TJwsStream& stream, const LayerPacker& packer,
                    ByteWriter& out, LayerPacker& remapped, std::string* reason) {
  return RunFileOperation(
      [&] {
        TJwsDocument& head = stream.Head;
        MoveJwsGroupScales(head.Drawing, packer);
        const int32_t version = AdjustJwsVersion(head.Header.Version);
        WriteJwsHeader(out, head, version);
        ClassTagState state;
        state.ClassNameBuffer = kJwsClassNameBuffer;
        ArchiveWriter writer(out, version, state, StreamFlavour::Jws);
        RewriteArchive(source.substr(stream.ArchiveStart), head.Drawing.Version, version,
                       kJwsClassNameBuffer, StreamFlavour::Jws, writer, packer, remapped);
        return true;
      },
      reason);
}

}  // namespace kelvoran
