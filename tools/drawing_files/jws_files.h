#pragma once

#include <cstdint>
#include <string>

#include "formats/jws/jws_document.h"

namespace kelvoran {

// The JWS symbol operations on files, built on the in-memory ones of formats/jws. They
// answer with a boolean and let no failure escape; reason, when given, receives why.

// True when the file exists and begins with the signature.
bool IsJwsFile(const std::string& path);
// Clears the document (also when the file cannot be read) and reads the whole file.
bool ReadJwsFile(const std::string& path, TJwsDocument& doc, std::string* reason = nullptr);
// Writes the symbol with the adjusted version, creating or truncating path. Nothing is
// created when the document cannot be written, and a failed write leaves no file at path.
bool WriteJwsFile(const std::string& path, const TJwsDocument& doc, int32_t version,
                  std::string* reason = nullptr);

}  // namespace kelvoran
