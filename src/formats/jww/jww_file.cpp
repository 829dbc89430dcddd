/*
 * Reads and writes JWW files section by section on one reader or writer, so each step must leave
 * the position where the next begins. Both VisitJwwFile overloads go through VisitFile and differ
 * in the visitor that gets the archive; ParseJwwFile is that same read with a DrawingBuilder
 * filling doc.Drawing. The work of parsing, visiting and serialising runs inside RunFileOperation,
 * whose result becomes the answer.
 */
#include "formats/jww/jww_file.h"

#include <string>
#include <utility>

#include "formats/archive/archive.h"
#include "formats/archive/block_defs.h"
#include "formats/archive/entity_stream.h"
#include "formats/jww/header.h"
#include "util/file_operation.h"

namespace kelvoran {

bool HasJwwSignature(ByteView head) { return head.starts_with(jww::JwwSignature()); }

void ClearJwwDocument(TJwwDocument& doc) {
  ClearDrawing(doc.Drawing);
  doc.Header = jww::THeader{};
  ClearBindImages(doc);
}

bool ParseJwwMemo(ByteView head, TJwwDocument& doc) {
  bool ok = RunFileOperation([&] {
    ClearJwwDocument(doc);
    ByteReader in(head);
    ReadJwwHeaderStart(in, doc);
    // The kept fields are moved out first because the clear below resets the header that holds
    // them.
    jww::THeader kept;
    kept.Magic = std::move(doc.Header.Magic);
    kept.Version = doc.Header.Version;
    kept.Memo = std::move(doc.Header.Memo);
    ClearJwwDocument(doc);
    doc.Header = std::move(kept);
    // Set again after the clear so that the drawing's version agrees with the header's.
    doc.Drawing.Version = doc.Header.Version;
    return true;
  });
  if (!ok) ClearJwwDocument(doc);
  return ok;
}

namespace {

// Reads the file around the archive, which walk(in, version, state) reads.
template <typename Walk>
bool VisitFile(ByteView data, TJwwDocument& doc, Walk&& walk, size_t* archive_start, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwwDocument(doc);
        ByteReader in(data);
        if (!ReadJwwHeader(in, doc)) {
          if (reason)
            *reason = "file version " + std::to_string(doc.Header.Version) +
                      " is older than the oldest readable version " +
                      std::to_string(jww::kOldestJwwVersion);
          return false;
        }
        if (archive_start) *archive_start = in.Position();
        ClassTagState state;
        state.ClassNameBuffer = kJwwClassNameBuffer;
        // The walk has to stop at the end of the archive, since ReadBindImages continues from the
        // same position.
        walk(in, doc.Drawing.Version, state);
        if (doc.Drawing.Version >= kBindImageVersion) ReadBindImages(in, doc);
        return true;
      },
      reason);
}

}  // namespace

bool VisitJwwFile(ByteView data, TJwwDocument& doc, ArchiveVisitor& visitor,
                  size_t* archive_start, std::string* reason) {
  return VisitFile(
      data, doc,
      [&](ByteReader& in, int32_t version, ClassTagState& state) { VisitArchive(in, version, state, visitor); },
      archive_start, reason);
}

bool VisitJwwFile(ByteView data, TJwwDocument& doc, ObjectBytesVisitor& visitor,
                  size_t* archive_start, std::string* reason) {
  return VisitFile(
      data, doc,
      [&](ByteReader& in, int32_t version, ClassTagState& state) { VisitArchive(in, version, state, visitor); },
      archive_start, reason);
}

bool ParseJwwFile(ByteView data, TJwwDocument& doc, std::string* reason) {
  // Built before VisitFile clears doc; the clear works on doc.Drawing in place, so the builder's
  // target remains the drawing being filled.
  DrawingBuilder builder(doc.Drawing);
  return VisitJwwFile(data, doc, builder, nullptr, reason);
}

bool SerializeJwwFile(const TJwwDocument& doc, int32_t version, ByteString& out,
                      std::string* reason) {
  return RunFileOperation(
      [&] {
        ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
        WriteJwwHeader(w, doc, version);
        // One state is passed to both calls below, so class tags carry over from the object list
        // to the block definitions.
        ClassTagState state;
        WriteTopLevelList(w, version, doc.Drawing, state, StreamFlavour::Jww);
        WriteBlockDefs(w, version, doc.Drawing, state, StreamFlavour::Jww);
        // The target version decides, not the document's own: a 700 drawing written as 600 gets no
        // image section.
        if (version >= kBindImageVersion) WriteBindImages(w, doc);
        // Reached once all sections are written; after an earlier failure out does not hold the
        // file.
        out = std::move(w.Buffer());
        return true;
      },
      reason);
}

}  // namespace kelvoran
