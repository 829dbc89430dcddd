#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/archive/records.h"
#include "util/byte_string.h"

namespace kelvoran::fuzz {

inline ByteView Input(const uint8_t* data, size_t size) {
  return ByteView(reinterpret_cast<const char*>(data), size);
}

// A finding that is not a crash of its own: report it and stop, so the fuzzer keeps the input.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A folder of this process's own for the bound images the JWW targets unpack, so that
// several fuzzers (or a fuzzer and the program) never share image files. It is removed
// when the run ends normally; a crashed run leaves it in the temporary folder.
inline const std::string& PrivateImageFolder() {
  static const std::string* folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvoran-fuzz-images-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* path = new std::string(pattern + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(PrivateImageFolder(), ec);
    });
    return path;
  }();
  return *folder;
}

// The object counts a write must carry over: the top-level list, every block definition
// and its nested list.
inline bool SameObjectCounts(const TDrawing& a, const TDrawing& b) {
  if (a.Entities.Order.size() != b.Entities.Order.size()) return false;
  if (a.BlockDefs.size() != b.BlockDefs.size()) return false;
  for (size_t i = 0; i < a.BlockDefs.size(); ++i) {
    if (a.BlockDefs[i].Entities.Order.size() != b.BlockDefs[i].Entities.Order.size()) return false;
  }
  return true;
}

}  // namespace kelvoran::fuzz
