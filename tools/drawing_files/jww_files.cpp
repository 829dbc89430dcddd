#include "tools/drawing_files/jww_files.h"

#include <cerrno>
#include <cstring>

#include "formats/jww/header.h"
#include "util/file_io.h"
#include "util/file_operation.h"

namespace kelvoran {

namespace {

// The memo sits near the start of the header, and the header runs through its option
// block in about 4 KB when layer and group names are short; longer names make it longer
// than this first read, which then doubles. A file list reads no more than the header.
constexpr size_t kMemoPrefixBytes = 8 * 1024;
// No header can run longer than this through its option block: 273 strings of at most
// 65538 bytes each, plus the fixed values.
constexpr size_t kMemoPrefixLimit = 32 * 1024 * 1024;

// What a failed open, read or write of path tells the user.
std::string FileFailure(const char* what, const std::string& path, int error) {
  std::string text = std::string(what) + " " + path;
  if (error != 0) text += std::string(": ") + ErrnoText(error);
  return text;
}

}  // namespace

bool IsJwwFile(const std::string& path) {
  ByteString head;
  return ReadFilePrefix(path, jww::JwwSignature().size(), head, SystemFileSystem()) && HasJwwSignature(head);
}

bool ReadJwwMemo(const std::string& path, TJwwDocument& doc) {
  ClearJwwDocument(doc);
  return RunFileOperation([&] {
    for (size_t want = kMemoPrefixBytes;; want *= 2) {
      ByteString prefix;
      if (!ReadFilePrefix(path, want, prefix, SystemFileSystem())) return false;
      if (ParseJwwMemo(prefix, doc)) return true;
      // The header runs past the prefix: read more, unless the file has no more.
      if (prefix.size() < want || want >= kMemoPrefixLimit) return false;
    }
  });
}

bool ReadJwwFile(const std::string& path, TJwwDocument& doc, std::string* reason) {
  return RunFileOperation(
      [&] {
        ClearJwwDocument(doc);
        ByteString data;
        errno = 0;
        if (!ReadWholeFile(path, data, SystemFileSystem())) {
          if (reason) *reason = FileFailure("cannot read", path, errno);
          return false;
        }
        return ParseJwwFile(data, doc, reason);
      },
      reason);
}

bool WriteJwwFile(const std::string& path, const TJwwDocument& doc, int32_t version,
                  std::string* reason) {
  return RunFileOperation(
      [&] {
        ByteString data;
        if (!SerializeJwwFile(doc, version, data, reason)) return false;
        errno = 0;
        if (!WriteWholeFile(path, data, SystemFileSystem())) {
          if (reason) *reason = FileFailure("cannot write", path, errno);
          return false;
        }
        return true;
      },
      reason);
}

}  // namespace kelvoran
