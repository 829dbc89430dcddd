#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "util/byte_string.h"
#include "util/file_io.h"

namespace kelvoran {

// Every file operation answers with a boolean and lets nothing escape: a short input, a
// value its field cannot hold or memory running out, thrown anywhere inside, ends it
// with false. When reason is given it receives what went wrong, in words a user can act
// on; a body that answers false without throwing may have set it itself.
template <typename Body>
bool RunFileOperation(Body&& body, std::string* reason = nullptr) noexcept {
  const char* fallback = nullptr;
  try {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      fallback = "not enough memory";
    } catch (const std::exception& e) {
      if (reason) *reason = e.what();
    } catch (...) {
      fallback = "unexpected failure";
    }
    if (fallback && reason) *reason = fallback;
  } catch (...) {
    // Copying the reason itself ran out of memory: the operation still fails cleanly.
  }
  return false;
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
