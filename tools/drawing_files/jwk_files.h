#pragma once

#include <string>

#include "formats/jwk/jwk_document.h"

namespace kelvoran {

// The JWK symbol operations on files, built on the in-memory ones of formats/jwk. They
// answer with a boolean and let no failure escape; reason, when given, receives why.
// The readers clear the document first, also when the file cannot be read.

// True when the file exists and begins with the 20 signature bytes.
bool IsJwkFile(const std::string& path);
// Reads only the two header lines (400 bytes): the drawing memo and the header cells.
bool ReadJwkMemo(const std::string& path, TJwkDocument& doc);
bool ReadJwkFile(const std::string& path, TJwkDocument& doc, std::string* reason = nullptr);
// Creates or truncates path. Nothing is created when the document cannot be written, and
// a failed write leaves no file at path.
bool WriteJwkFile(const std::string& path, const TJwkDocument& doc, std::string* reason = nullptr);

}  // namespace kelvoran
