#pragma once

#include <cstddef>
#include <string>

#include "formats/dos/dos_records.h"
#include "formats/jwc/jwc_document.h"
#include "formats/jwc/jwc_header.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Operations on a DOS drawing held in memory; reading and writing files is the caller's.
// Every one answers with a boolean and lets no failure escape; reason, when given,
// receives why it failed. Readers clear the document first and keep what they read until
// the next clear, also when they fail; they never check the signature themselves.

// The four header lines: all that the drawing memo needs.
inline constexpr size_t kJwcMemoBytes = 4 * kHeaderLineSize;

// True when head begins with the 20 signature bytes.
bool HasJwcSignature(ByteView head);
// Parses only the four header lines from the first bytes of a file: the drawing memo and
// the header cells. False when head is shorter than the four lines.
bool ParseJwcMemo(ByteView head, TJwcDocument& doc);
// Parses a whole file.
bool ParseJwcFile(ByteView data, TJwcDocument& doc, std::string* reason = nullptr);

// The same read without storing the records: head receives the header, the tables and
// the names, and visitor each record as it is read. Fails where and as ParseJwcFile fails.
bool VisitJwcFile(ByteView data, TJwcDocument& head, DosRecordVisitor& visitor,
                  std::string* reason = nullptr);

// The file in the order it is written, from head (header cells, tables and names) and
// records handed over one at a time, so that a writer holding no lists writes what
// SerializeJwcFile writes. The constructor writes the header, with the counts and text
// end of sizes, and the tables; then come the lines, arcs, text records (each with the
// length of its string as written), the strings, the points and the names. Failures
// throw OutputError with SerializeJwcFile's reasons.
class JwcFileWriter {
 public:
  JwcFileWriter(ByteWriter& out, const TJwcDocument& head, const DosListSizes& sizes);
  void Sen(const TSen2& rec) { WriteSen2(out_, rec); }
  // Lines, arcs or points as the bytes they were read from, their layer bytes already
  // remapped: what Sen, Enko or Ten writes for records whose fields give back those bytes.
  void Records(ByteView bytes) { out_.Bytes(bytes); }
  void Enko(const TEnko2& rec, size_t index) { WriteEnko2(out_, rec, index); }
  void Moji(const TMoji2& rec, size_t text_size, size_t index);
  void Text(ByteView text) {
    out_.Bytes(text);
    out_.U8(0);
  }
  void Ten(const TTen2& rec) { WriteTen2(out_, rec); }
  void Names();

 private:
  ByteWriter& out_;
  const TJwcDocument& head_;
  int64_t segment_ = 0, position_ = 0;
};

// Builds the whole file; the document is not changed. The text area is laid out afresh,
// compactly in record order, so TextEnd and the text addresses are recomputed, the texts
// lose their temporary-folder marker, and the counts are those of the lists. On failure
// (a value that its field cannot hold) out is empty. FloatScales must agree with byte 22
// of the signature (an "f" there means four-byte scales), since that byte is all a reader
// goes by. The file is built in out's storage, so a capacity reserved there beforehand
// is used.
bool SerializeJwcFile(const TJwcDocument& doc, ByteString& out, std::string* reason = nullptr);

// Empties the tables and lists and sets the header to the values of a new drawing.
void ClearJwcDocument(TJwcDocument& doc);

}  // namespace kelvoran
