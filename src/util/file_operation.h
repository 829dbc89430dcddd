#pragma once

#include <exception>
#include <new>
#include <string>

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

}  // namespace kelvoran
