#pragma once

#include <cstdint>
#include <string>

#include "formats/archive/entity_stream.h"
#include "formats/jww/bind_images.h"
#include "formats/jww/jww_document.h"
#include "util/byte_string.h"

namespace kelvoran {

// The JWW file as a whole, in memory: header, top-level objects, block definitions and,
// from version 700 on, the bound images with their bytes. Every operation answers with a
// boolean and lets no failure escape; when reason is given, a failure puts there what
// went wrong. The readers clear the document first and do not check the signature;
// callers check it first. Files on disk are the conversion's business, through its FileSystem seam.

// The image section follows the block definitions from this version on.
inline constexpr int32_t kBindImageVersion = 700;

// True when head starts with the 8 signature bytes.
bool HasJwwSignature(ByteView head);

// Reads the first bytes of a file as far as the header's option block, and keeps just
// the signature, the version and the memo; false when the header runs past the end of
// head (the document is then left cleared). Any version is accepted.
bool ParseJwwMemo(ByteView head, TJwwDocument& doc);

// Parses a whole file; bytes after the last section are ignored. A failed read leaves
// what it read in the document (callers clear it).
bool ParseJwwFile(ByteView data, TJwwDocument& doc, std::string* reason = nullptr);

// Reads a whole file as ParseJwwFile does, with the same failures, but hands the objects
// and block definitions to visitor instead of storing them: doc receives the header, the
// layer tables and the bound images, and archive_start (when given) the offset at which
// the object archive begins.
bool VisitJwwFile(ByteView data, TJwwDocument& doc, ArchiveVisitor& visitor,
                  size_t* archive_start, std::string* reason = nullptr);
// The same with the objects handed over as bytes (AsWritten not judged).
bool VisitJwwFile(ByteView data, TJwwDocument& doc, ObjectBytesVisitor& visitor,
                  size_t* archive_start, std::string* reason = nullptr);

// Builds the whole file for the given version, storing the bound images marked Used.
// The file is built in out's storage, so a capacity reserved there beforehand is used.
bool SerializeJwwFile(const TJwwDocument& doc, int32_t version, ByteString& out,
                      std::string* reason = nullptr);

// Empties the drawing and the bound images and returns the header to its cleared values.
void ClearJwwDocument(TJwwDocument& doc);

}  // namespace kelvoran
