#pragma once

#include <string>

#include "formats/jwc/jwc_document.h"
#include "formats/jwc/jwc_header.h"
#include "util/byte_string.h"

namespace kelvoran {

// Operations on a DOS drawing document. Every one answers with a boolean and lets no
// failure escape. Readers clear the document first and keep what they read until the
// next clear, also when they fail; they never check the signature themselves.

// True when the file begins with the 20 signature bytes.
bool IsJwcFile(const std::string& path);
// Reads only the four header lines (800 bytes): the drawing memo and the header cells.
bool ReadJwcMemo(const std::string& path, TJwcDocument& doc);
// The same from the first bytes of a file held in memory; false when head is shorter
// than the four lines.
bool ParseJwcMemo(ByteView head, TJwcDocument& doc);
// Parses a whole file held in memory.
bool ParseJwcFile(ByteView data, TJwcDocument& doc);
bool ReadJwcFile(const std::string& path, TJwcDocument& doc);

// Builds the whole file in memory. The text area is laid out afresh, compactly in record
// order, so TextEnd and the text addresses are recomputed, and the counts are those of the
// lists. On success the document takes the new TextEnd and the texts lose their
// temporary-folder marker; on failure (a value that its field cannot hold) out is empty
// and the document is unchanged. FloatScales must agree with byte 22 of the signature
// (an "f" there means four-byte scales), since that byte is all a reader goes by. The
// file is built in out's storage, so a capacity reserved there beforehand is used.
bool SerializeJwcFile(TJwcDocument& doc, ByteString& out);
// Serializes, then creates or truncates path. Nothing is written when serializing fails.
bool WriteJwcFile(const std::string& path, TJwcDocument& doc);

// Empties the tables and lists and sets the header to the values of a new drawing.
void ClearJwcDocument(TJwcDocument& doc);

}  // namespace kelvoran
