#pragma once

#include <cstdint>
#include <string>

#include "formats/jww/bind_images.h"
#include "formats/jww/jww_document.h"
#include "util/byte_string.h"

namespace kelvoran {

// The JWW file as a whole: header, top-level objects, block definitions and, from
// version 700 on, the bound images. Every operation answers with a boolean and lets no
// failure escape. The readers clear the document first and do not check the signature;
// callers run IsJwwFile before them.

bool IsJwwFile(const std::string& path);

// Reads only as far into the file as the header's option block, and keeps just the
// signature, the version and the memo. Any version is accepted.
bool ReadJwwMemo(const std::string& path, TJwwDocument& doc);
// The same from the first bytes of a file held in memory; false when the header runs past
// the end of head (the document is then left cleared).
bool ParseJwwMemo(ByteView head, TJwwDocument& doc);

// Parses a whole file held in memory; bytes after the last section are ignored. A failed
// read leaves what it read in the document (callers clear it) but no temporary images.
bool ParseJwwFile(ByteView data, TJwwDocument& doc, const BindImageOptions& images);
bool ReadJwwFile(const std::string& path, TJwwDocument& doc, const BindImageOptions& images);

// Builds the whole file for the given version in memory and sets the Used flags of the
// bound images; nothing else of the document changes. The file is built in out's
// storage, so a capacity reserved there beforehand is used.
bool SerializeJwwFile(TJwwDocument& doc, int32_t version, const BindImageOptions& images,
                      ByteString& out);
// Serialises, then writes the file. Nothing is created when serialising fails, and a
// failed write leaves no file at path.
bool WriteJwwFile(const std::string& path, TJwwDocument& doc, int32_t version,
                  const BindImageOptions& images);

// Empties the drawing and returns the header to its cleared values. The bound images
// are left to ClearBindImages.
void ClearJwwDocument(TJwwDocument& doc);

}  // namespace kelvoran
