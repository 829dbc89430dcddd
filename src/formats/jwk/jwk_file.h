#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "formats/dos/dos_records.h"
#include "formats/jwk/jwk_document.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Operations on a DOS symbol held in memory, shaped like those of the DOS drawing: every
// one answers with a boolean and lets no failure escape, and reason, when given, receives
// why it failed; readers clear the document first, keep what they read until the next
// clear and never check the signature.

// The two header lines: all that the drawing memo needs.
inline constexpr size_t kJwkMemoBytes = 2 * kHeaderLineSize;

// True when head begins with the 20 signature bytes.
bool HasJwkSignature(ByteView head);
// Parses only the two header lines from the first bytes of a file; false when head is
// shorter than the two lines.
bool ParseJwkMemo(ByteView head, TJwkDocument& doc);
bool ParseJwkFile(ByteView data, TJwkDocument& doc, std::string* reason = nullptr);

// The same read without storing the records: header receives the header, visitor each
// record as it is read. Fails where and as ParseJwkFile fails.
bool VisitJwkFile(ByteView data, jwk::THeader& header, DosRecordVisitor& visitor,
                  std::string* reason = nullptr);

// The file in the order it is written, from the header and records handed over one at a
// time, so that a writer holding no lists writes what SerializeJwkFile writes: the
// constructor writes the header with the counts and text length of sizes; then come the
// lines, arcs, points, text records (each with the length of its string as written) and
// the strings. Failures throw OutputError with SerializeJwkFile's reasons.
class JwkFileWriter {
 public:
  JwkFileWriter(ByteWriter& out, const jwk::THeader& head, const DosListSizes& sizes);
  void Sen(const TSen2& rec) { WriteSen2(out_, rec); }
  // Lines, arcs or points as the bytes they were read from, their layer bytes already
  // remapped: what Sen, Enko or Ten writes for records whose fields give back those bytes.
  void Records(ByteView bytes) { out_.Bytes(bytes); }
  void Enko(const TEnko2& rec, size_t index) { WriteEnko2(out_, rec, index); }
  void Ten(const TTen2& rec) { WriteTen2(out_, rec); }
  void Moji(const TMoji2& rec, size_t text_size);
  void Text(ByteView text) {
    out_.Bytes(text);
    out_.U8(0);
  }

 private:
  ByteWriter& out_;
  int64_t position_ = 0;
};

// Builds the whole file with a compact text area in record order; the counts are those
// of the lists, TextLength is recomputed and the texts lose their temporary-folder
// marker, all in the output only: the document is not changed. On failure out is empty.
// The file is built in out's storage, so a capacity reserved there beforehand is used.
bool SerializeJwkFile(const TJwkDocument& doc, ByteString& out, std::string* reason = nullptr);

void ClearJwkDocument(TJwkDocument& doc);

using TJwkHeaderLines = std::array<ByteString, 2>;
// Never fails: missing or malformed cells read 0.
void ParseJwkHeader(const std::array<ByteView, 2>& lines, jwk::THeader& header);
// Throws OutputError for a text field longer than its field or numbers that do not fit
// in line 2.
TJwkHeaderLines BuildJwkHeader(const jwk::THeader& header);

}  // namespace kelvoran
