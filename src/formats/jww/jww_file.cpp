#include "formats/jww/jww_file.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "formats/jww/archive.h"
#include "formats/jww/block_defs.h"
#include "formats/jww/entity_stream.h"
#include "formats/jww/header.h"
#include "util/file_io.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// The image section follows the block definitions from this version on.
constexpr int32_t kBindImageVersion = 700;

// The memo sits near the start of the header, and the header runs through its option
// block in about 4 KB when layer and group names are short; longer names make it longer
// than this first read, which then doubles. A file list reads no more than the header.
constexpr size_t kMemoPrefixBytes = 8 * 1024;
// No header can run longer than this through its option block: 273 strings of at most
// 65538 bytes each, plus the fixed values.
constexpr size_t kMemoPrefixLimit = 32 * 1024 * 1024;

}  // namespace

bool IsJwwFile(const std::string& path) { return FileStartsWith(path, jww::JwwSignature()); }

void ClearJwwDocument(TJwwDocument& doc) {
  ClearDrawing(doc.Drawing);
  doc.Header = jww::THeader{};
}

bool ParseJwwMemo(ByteView head, TJwwDocument& doc) {
  bool ok = RunFileOperation([&] {
    ClearJwwDocument(doc);
    ByteReader in(head);
    ReadJwwHeaderStart(in, doc);
    jww::THeader kept;
    kept.Magic = std::move(doc.Header.Magic);
    kept.Version = doc.Header.Version;
    kept.Memo = std::move(doc.Header.Memo);
    ClearJwwDocument(doc);
    doc.Header = std::move(kept);
    doc.Drawing.Version = doc.Header.Version;
    return true;
  });
  if (!ok) ClearJwwDocument(doc);
  return ok;
}

bool ReadJwwMemo(const std::string& path, TJwwDocument& doc) {
  ClearJwwDocument(doc);
  return RunFileOperation([&] {
    for (size_t want = kMemoPrefixBytes;; want *= 2) {
      ByteString prefix;
      if (!ReadFilePrefix(path, want, prefix)) return false;
      if (ParseJwwMemo(prefix, doc)) return true;
      // The header runs past the prefix: read more, unless the file has no more.
      if (prefix.size() < want || want >= kMemoPrefixLimit) return false;
    }
  });
}

bool ParseJwwFile(ByteView data, TJwwDocument& doc, const BindImageOptions& images) {
  return RunFileOperation([&] {
    ClearJwwDocument(doc);
    ByteReader in(data);
    if (!ReadJwwHeader(in, doc)) return false;
    ClassTagState state;
    state.ClassNameBuffer = kJwwClassNameBuffer;
    ReadTopLevelList(in, doc.Drawing, state);
    ReadBlockDefs(in, doc.Drawing, state);
    if (doc.Drawing.Version >= kBindImageVersion) ReadBindImages(in, doc, images);
    return true;
  });
}

bool ReadJwwFile(const std::string& path, TJwwDocument& doc, const BindImageOptions& images) {
  return ReadFileWith(path, kWholeFile, doc, ClearJwwDocument,
                      [&](ByteView data, TJwwDocument& d) { return ParseJwwFile(data, d, images); });
}

bool SerializeJwwFile(TJwwDocument& doc, int32_t version, const BindImageOptions& images,
                      ByteString& out) {
  return RunFileOperation([&] {
    ByteWriter w(std::move(out));  // keeps the capacity the caller reserved
    WriteJwwHeader(w, doc, version);
    ClassTagState state;
    WriteTopLevelList(w, version, doc.Drawing, state, StreamFlavour::Jww);
    WriteBlockDefs(w, version, doc.Drawing, state, StreamFlavour::Jww);
    if (version >= kBindImageVersion) WriteBindImages(w, doc, images);
    out = std::move(w.Buffer());
    return true;
  });
}

bool WriteJwwFile(const std::string& path, TJwwDocument& doc, int32_t version,
                  const BindImageOptions& images) {
  ByteString data;
  if (!SerializeJwwFile(doc, version, images, data)) return false;
  return WriteWholeFile(path, data);
}

}  // namespace kelvoran
