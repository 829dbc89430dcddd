#pragma once

#include <array>
#include <string>

#include "formats/jwk/jwk_document.h"
#include "util/byte_string.h"

namespace kelvoran {

// Operations on a DOS symbol document, shaped like those of the DOS drawing: every one
// answers with a boolean and lets no failure escape; readers clear the document first,
// keep what they read until the next clear and never check the signature.

bool IsJwkFile(const std::string& path);
// Reads only the two header lines (400 bytes).
bool ReadJwkMemo(const std::string& path, TJwkDocument& doc);
// The same from the first bytes of a file held in memory; false when head is shorter
// than the two lines.
bool ParseJwkMemo(ByteView head, TJwkDocument& doc);
bool ParseJwkFile(ByteView data, TJwkDocument& doc);
bool ReadJwkFile(const std::string& path, TJwkDocument& doc);

// Builds the whole file in memory with a compact text area in record order; the counts
// are those of the lists. On success the document takes the new TextLength and the texts
// lose their temporary-folder marker; on failure out is empty and the document unchanged.
// The file is built in out's storage, so a capacity reserved there beforehand is used.
bool SerializeJwkFile(TJwkDocument& doc, ByteString& out);
bool WriteJwkFile(const std::string& path, TJwkDocument& doc);

void ClearJwkDocument(TJwkDocument& doc);

using TJwkHeaderLines = std::array<ByteString, 2>;
// Never fails: missing or malformed cells read 0.
void ParseJwkHeader(const std::array<ByteView, 2>& lines, jwk::THeader& header);
// Throws OutputError for a text field longer than its field or numbers that do not fit
// in line 2.
TJwkHeaderLines BuildJwkHeader(const jwk::THeader& header);

}  // namespace kelvoran
