#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "util/byte_string.h"

namespace kelvoran {

// Thrown by a writer when a value cannot be stored in its field (a string too long
// for its length prefix, a number outside its column). The write answers false and no
// output file is produced from the buffer.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends little-endian values to an in-memory buffer; files are written from the
// finished buffer in one go.
class ByteWriter {
 public:
  ByteString& Buffer() { return buf_; }
  const ByteString& Buffer() const { return buf_; }
  size_t Size() const { return buf_.size(); }

  void Bytes(ByteView b) { buf_.append(b.data(), b.size()); }
  void Fill(uint8_t value, size_t n) { buf_.append(n, static_cast<char>(value)); }
  void U8(uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) { Unsigned(v, 2); }
  void U32(uint32_t v) { Unsigned(v, 4); }
  void I32(int32_t v) { Unsigned(static_cast<uint32_t>(v), 4); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Unsigned(bits, 4);
  }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Unsigned(bits, 8);
  }

 private:
  void Unsigned(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }

  ByteString buf_;
};

}  // namespace kelvoran
