#pragma once

#include <cstddef>
#include <string>

#include "util/byte_string.h"
#include "util/file_io.h"

namespace kelvoran {

// Every file operation answers with a boolean and lets nothing escape: a short input, a
// value its field cannot hold or memory running out, thrown anywhere inside, ends it
// with false.
template <typename Body>
bool RunFileOperation(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return false;
  }
}

// The path form of an in-memory reader: clears the document (also when the file cannot
// be read), reads at most max_bytes of the file and parses them.
template <typename Doc, typename Clear, typename Parse>
bool ReadFileWith(const std::string& path, size_t max_bytes, Doc& doc, Clear&& clear,
                  Parse&& parse) {
  return RunFileOperation([&] {
    clear(doc);
    ByteString data;
    return ReadFilePrefix(path, max_bytes, data) && parse(ByteView(data), doc);
  });
}

}  // namespace kelvoran
