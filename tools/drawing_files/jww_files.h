#pragma once

#include <cstdint>
#include <string>

#include "formats/jww/jww_document.h"
#include "formats/jww/jww_file.h"

namespace kelvoran {

// The JWW file operations on paths, around the in-memory reader and writer of
// formats/jww/jww_file.h. None of them touches the bound images' files: a conversion
// unpacks and reloads those itself (conversion/bound_image_files.h). Every operation
// answers with a boolean and lets no failure escape.

// True when the file's first 8 bytes are the signature.
bool IsJwwFile(const std::string& path);

// Reads only as far into the file as the header's option block, and keeps just the
// signature, the version and the memo. Any version is accepted.
bool ReadJwwMemo(const std::string& path, TJwwDocument& doc);

// Clears the document, then reads the whole file.
bool ReadJwwFile(const std::string& path, TJwwDocument& doc, std::string* reason = nullptr);

// Serialises, then writes the file. Nothing is created when serialising fails, and a
// failed write leaves no file at path.
bool WriteJwwFile(const std::string& path, const TJwwDocument& doc, int32_t version,
                  std::string* reason = nullptr);

}  // namespace kelvoran
