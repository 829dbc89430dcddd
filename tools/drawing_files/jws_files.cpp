/*
 * Runs the in-memory JWS functions on disk files through the shared helpers, with the signature
 * test reading just a prefix.
 */
#include "tools/drawing_files/jws_files.h"

#include "formats/jws/jws_file.h"
#include "util/file_io.h"

namespace kelvoran {

bool IsJwsFile(const std::string& path) {
  ByteString head;
  return ReadFilePrefix(path, kJwsSignatureBytes, head, SystemFileSystem()) && HasJwsSignature(head);
}

bool ReadJwsFile(const std::string& path, TJwsDocument& doc, std::string* reason) {
  return ReadFileWith(
      path, kWholeFile, doc, ClearJwsDocument,
      [&](ByteView data, TJwsDocument& d) { return ParseJwsFile(data, d, reason); }, SystemFileSystem(), reason);
}

bool WriteJwsFile(const std::string& path, const TJwsDocument& doc, int32_t version,
                  std::string* reason) {
  // The callback captures version as well as reason, because WriteFileWith hands it nothing but
  // the buffer to fill.
  return WriteFileWith(
      path, [&](ByteString& data) { return SerializeJwsFile(doc, version, data, reason); }, SystemFileSystem(), reason);
}

}  // namespace kelvoran
