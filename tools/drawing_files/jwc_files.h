#pragma once

#include <string>

#include "formats/jwc/jwc_document.h"

namespace kelvoran {

// The JWC drawing operations on files, built on the in-memory ones of formats/jwc. They
// answer with a boolean and let no failure escape; reason, when given, receives why.
// The readers clear the document first, also when the file cannot be read.

// True when the file exists and begins with the 20 signature bytes.
bool IsJwcFile(const std::string& path);
// Reads only the four header lines (800 bytes): the drawing memo and the header cells.
bool ReadJwcMemo(const std::string& path, TJwcDocument& doc);
bool ReadJwcFile(const std::string& path, TJwcDocument& doc, std::string* reason = nullptr);
// Creates or truncates path. Nothing is created when the document cannot be written, and
// a failed write leaves no file at path.
bool WriteJwcFile(const std::string& path, const TJwcDocument& doc, std::string* reason = nullptr);

}  // namespace kelvoran
