#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/archive/entity_stream.h"
#include "formats/jws/jws_document.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// The symbol file: a fixed 452-byte header, then the same object archive as a drawing
// (top-level objects and block definitions) and nothing after it. The operations work on
// bytes held in memory; reading and writing files is the caller's. Every one answers
// with a boolean and lets no failure escape; reason, when given, receives why it failed.
// The reader clears the document first and does not check the signature; callers run
// HasJwsSignature before it.

inline constexpr char kJwsSignature[7] = {0x4A, 0x77, 0x73, 0x44, 0x61, 0x74, 0x61};
inline constexpr ByteView JwsSignature() { return ByteView(kJwsSignature, 7); }

inline constexpr size_t kJwsSignatureBytes = 7;
inline constexpr size_t kJwsFillerBytes = 193;
inline constexpr size_t kJwsHeaderBytes = 452;

// The version a symbol is written with: the oldest symbol layout readers take is 230, and
// 300 files are stored as 351.
int32_t AdjustJwsVersion(int32_t version);

// True when head begins with the 7 signature bytes.
bool HasJwsSignature(ByteView head);

// Parses a whole file; bytes after the block definitions are ignored. A failed read
// leaves what it read in the document until it is cleared.
bool ParseJwsFile(ByteView data, TJwsDocument& doc, std::string* reason = nullptr);

// Reads a whole file as ParseJwsFile does, with the same failures, but hands the objects
// and block definitions to visitor instead of storing them: doc receives the header and
// the group scales, and archive_start (when given) the offset of the object archive.
bool VisitJwsFile(ByteView data, TJwsDocument& doc, ArchiveVisitor& visitor,
                  size_t* archive_start, std::string* reason = nullptr);
// The same with the objects handed over as bytes (AsWritten not judged).
bool VisitJwsFile(ByteView data, TJwsDocument& doc, ObjectBytesVisitor& visitor,
                  size_t* archive_start, std::string* reason = nullptr);

// The 452-byte header with exactly the version given (already adjusted by the caller).
void WriteJwsHeader(ByteWriter& out, const TJwsDocument& doc, int32_t version);

// Builds the whole file for the adjusted version; false, with out empty, when a value
// cannot be stored. The document is not changed. The file is built in out's storage, so a capacity
// reserved there beforehand is used.
bool SerializeJwsFile(const TJwsDocument& doc, int32_t version, ByteString& out,
                      std::string* reason = nullptr);

// Empties the drawing and returns every header value to 0 and Magic to empty.
void ClearJwsDocument(TJwsDocument& doc);

}  // namespace kelvoran
