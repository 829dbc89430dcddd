/*
 * Lets the in-memory JWK functions work on paths, leaving disk access to the shared file helpers.
 */
#include "tools/drawing_files/jwk_files.h"

#include "formats/jwk/jwk_file.h"
#include "util/file_io.h"

namespace kelvoran {

bool IsJwkFile(const std::string& path) {
  ByteString head;
  return ReadFilePrefix(path, JwkSignature.size(), head, SystemFileSystem()) && HasJwkSignature(head);
}

bool ReadJwkMemo(const std::string& path, TJwkDocument& doc) {
  return ReadFileWith(path, kJwkMemoBytes, doc, ClearJwkDocument, ParseJwkMemo, SystemFileSystem());
}

bool ReadJwkFile(const std::string& path, TJwkDocument& doc, std::string* reason) {
  return ReadFileWith(
      path, kWholeFile, doc, ClearJwkDocument,
      [&](ByteView data, TJwkDocument& d) { return ParseJwkFile(data, d, reason); }, SystemFileSystem(), reason);
}

bool WriteJwkFile(const std::string& path, const TJwkDocument& doc, std::string* reason) {
  // reason goes to two places: into the callback for what the serialiser refuses, and to
  // WriteFileWith itself. Serialising fills a buffer and does not touch the disk.
  return WriteFileWith(
      path, [&](ByteString& data) { return SerializeJwkFile(doc, data, reason); }, SystemFileSystem(), reason);
}

}  // namespace kelvoran
