/*
 * Joins the in-memory JWC parser and serialiser to the system's disk through the shared
 * ReadFileWith and WriteFileWith helpers.
 */
#include "tools/drawing_files/jwc_files.h"

#include "formats/jwc/jwc_file.h"
#include "util/file_io.h"

namespace kelvoran {

bool IsJwcFile(const std::string& path) {
  ByteString head;
  return ReadFilePrefix(path, JwcSignature.size(), head, SystemFileSystem()) && HasJwcSignature(head);
}

bool ReadJwcMemo(const std::string& path, TJwcDocument& doc) {
  return ReadFileWith(path, kJwcMemoBytes, doc, ClearJwcDocument, ParseJwcMemo, SystemFileSystem());
}

bool ReadJwcFile(const std::string& path, TJwcDocument& doc, std::string* reason) {
  // ReadFileWith calls its parser with only the bytes and the document, so the lambda captures
  // reason to let the parser explain a refusal.
  return ReadFileWith(
      path, kWholeFile, doc, ClearJwcDocument,
      [&](ByteView data, TJwcDocument& d) { return ParseJwcFile(data, d, reason); }, SystemFileSystem(), reason);
}

bool WriteJwcFile(const std::string& path, const TJwcDocument& doc, std::string* reason) {
  return WriteFileWith(
      path, [&](ByteString& data) { return SerializeJwcFile(doc, data, reason); }, SystemFileSystem(), reason);
}

}  // namespace kelvoran
