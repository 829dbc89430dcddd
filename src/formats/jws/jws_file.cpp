#include "formats/jws/jws_file.h"

#include <utility>

#include "formats/archive/archive.h"
#include "formats/archive/block_defs.h"
#include "formats/archive/entity_stream.h"
#include "util/byte_reader.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// The filler after the signature is written as dots, whatever the source held there.
constexpr uint8_t kFillerByte = 0x2E;

// Symbols are written only with versions the symbol layout still uses: everything up to
// 230 is written as 230, and 300 moves on to 351 (which adds the pen width to every
// attribute block; a 300 symbol read here has width 0 throughout).
constexpr int32_t kOldestWrittenVersion = 230;
constexpr int32_t kRelabelledVersion = 300;
constexpr int32_t kRelabelledAs = kPenWidthVersion;

void ReadJwsHeader(ByteReader& in, TJwsDocument& doc) {
  TJwsHeader& h = doc.Header;
  h.Magic = ByteString(in.ReadBytes(kJwsSignatureBytes));
  in.Skip(kJwsFillerBytes);
  h.Version = in.I32();
  doc.Drawing.Version = h.Version;
  h.Real1 = in.F64();
  h.Real2 = in.F64();
  for (TLayerGroup& group : doc.Drawing.LayerGroups) group.Scale = in.F64();
  for (int32_t* v : {&h.Int1, &h.Int2, &h.Int3, &h.Int4, &h.Int5, &h.Int6}) *v = in.I32();
  for (double* v : {&h.Real3, &h.Real4, &h.Real5, &h.Real6, &h.Real7, &h.Real8, &h.Real9,
                    &h.Real10, &h.Real11, &h.Real12})
    *v = in.F64();
}

}  // namespace

int32_t AdjustJwsVersion(int32_t version) {
  if (version <= kOldestWrittenVersion) return kOldestWrittenVersion;
  if (version == kRelabelledVersion) return kRelabelledAs;
  return version;
}

bool HasJwsSignature(ByteView head) { return head.starts_with(JwsSignature()); }

void ClearJwsDocument(TJwsDocument& doc) {
  ClearDrawing(doc.Drawing);
  doc.Header = TJwsHeader{};
}

namespace {

// Reads the file around the archive, which walk(in, version, state) reads.
template <typename Walk>
bool VisitFile(ByteView data, TJwsDocument& doc, Walk&& walk, size_t* archive_start, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwsDocument(doc);
        ByteReader in(data);
        ReadJwsHeader(in, doc);
        if (archive_start) *archive_start = in.Position();
        ClassTagState state;
        state.ClassNameBuffer = kJwsClassNameBuffer;
        walk(in, doc.Drawing.Version, state);
        return true;
      },
      reason);
}

}  // namespace

bool VisitJwsFile(ByteView data, TJwsDocument& doc, ArchiveVisitor& visitor,
                  size_t* archive_start, std::string* reason) {
  return VisitFile(
      data, doc,
      [&](ByteReader& in, int32_t version, ClassTagState& state) { VisitArchive(in, version, state, visitor); },
      archive_start, reason);
}

bool VisitJwsFile(ByteView data, TJwsDocument& doc, ObjectBytesVisitor& visitor,
                  size_t* archive_start, std::string* reason) {
  return VisitFile(
      data, doc,
      [&](ByteReader& in, int32_t version, ClassTagState& state) { VisitArchive(in, version, state, visitor); },
      archive_start, reason);
}

bool ParseJwsFile(ByteView data, TJwsDocument& doc, std::string* reason) {
  DrawingBuilder builder(doc.Drawing);
  return VisitJwsFile(data, doc, builder, nullptr, reason);
}

void WriteJwsHeader(ByteWriter& out, const TJwsDocument& doc, int32_t version) {
  const TJwsHeader& h = doc.Header;
  // Only a full signature is carried over as read; anything shorter (a cleared or newly
  // built document) gets the signature, so the output is always a recognisable symbol.
  out.Bytes(h.Magic.size() == kJwsSignatureBytes ? ByteView(h.Magic) : JwsSignature());
  out.Fill(kFillerByte, kJwsFillerBytes);
  out.I32(version);
  out.F64(h.Real1);
  out.F64(h.Real2);
  for (const TLayerGroup& group : doc.Drawing.LayerGroups) out.F64(group.Scale);
  for (int32_t v : {h.Int1, h.Int2, h.Int3, h.Int4, h.Int5, h.Int6}) out.I32(v);
  for (double v : {h.Real3, h.Real4, h.Real5, h.Real6, h.Real7, h.Real8, h.Real9, h.Real10,
                   h.Real11, h.Real12})
    out.F64(v);
}

bool SerializeJwsFile(const TJwsDocument& doc, int32_t version, ByteString& out,
                      std::string* reason) {
  bool ok = RunFileOperation(
      [&] {
        const int32_t v = AdjustJwsVersion(version);
        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        WriteJwsHeader(w, doc, v);
        ClassTagState state;
        state.ClassNameBuffer = kJwsClassNameBuffer;
        WriteTopLevelList(w, v, doc.Drawing, state, StreamFlavour::Jws);
        WriteBlockDefs(w, v, doc.Drawing, state, StreamFlavour::Jws);
        out = std::move(w.Buffer());
        return true;
      },
      reason);
  if (!ok) out.clear();
  return ok;
}

}  // namespace kelvoran
