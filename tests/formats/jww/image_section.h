#pragma once

// The bound-image section of a JWW file, made by hand for the image tests.

#include <cstdint>
#include <vector>

#include "formats/archive/archive.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran::jww_testing {

struct Entry {
  ByteString name;
  int32_t size;
  ByteString data;  // as much as the section carries
};

// An image section as a file carries it, with a count that may differ from the entries.
inline ByteString Section(int32_t count, const std::vector<Entry>& entries) {
  ByteWriter out;
  out.I32(count);
  for (const Entry& e : entries) {
    WriteArchiveString(out, e.name);
    out.I32(e.size);
    out.Bytes(e.data);
  }
  return out.Buffer();
}

inline ByteString Section(const std::vector<Entry>& entries) {
  return Section(static_cast<int32_t>(entries.size()), entries);
}

}  // namespace kelvoran::jww_testing
