#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "util/byte_string.h"

namespace kelvoran {

// Thrown when a read would pass the end of the input, or when the input asks for more
// than it could possibly hold. Each file operation catches it at its boundary and
// answers false.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure of a read past the end, kept out of line and marked cold so that the check
// in ReadBytes stays a compare and a branch and every field read inlines.
[[noreturn, gnu::cold, gnu::noinline]] inline void ThrowReadPastEnd(size_t size, size_t wanted,
                                                                    size_t position) {
  throw InputError("the file ends at byte " + std::to_string(size) + ", " +
                   std::to_string(wanted - (size - position)) + " bytes short of a field at byte " +
                   std::to_string(position));
}

// The little-endian value at p, for bytes whose bounds a single ReadBytes has checked.
template <typename T>
T LoadLittleEndian(const char* p) {
  T v;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    uint64_t bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) bits = (bits << 8) | static_cast<uint8_t>(p[i]);
    v = static_cast<T>(bits);
  }
  return v;
}

// A little-endian cursor over bytes held in memory. ReadBytes is the one place that
// checks bounds; every typed read is built on it.
class ByteReader {
 public:
  explicit ByteReader(ByteView data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  // Always inlined: GCC's size limits otherwise keep it out of line in the large record
  // readers, and a call per field read was a fifth of a conversion's time.
  [[gnu::always_inline]] ByteView ReadBytes(size_t n) {
    if (n > Remaining()) [[unlikely]]
      ThrowReadPastEnd(data_.size(), n, pos_);
    ByteView out(data_.data() + pos_, n);
    pos_ += n;
    return out;
  }
  // Up to n bytes; fewer when the input ends first. For data that may be cut short.
  ByteView ReadAvailable(size_t n) {
    if (n > Remaining()) n = Remaining();
    return ReadBytes(n);
  }
  void Skip(size_t n) { ReadBytes(n); }

  uint8_t U8() { return static_cast<uint8_t>(ReadBytes(1)[0]); }
  uint16_t U16() { return static_cast<uint16_t>(Unsigned(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Unsigned(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double F64() {
    uint64_t bits = Unsigned(8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // A count read from the file is trusted only as far as the remaining bytes could hold
  // that many records of at least min_record_size bytes each; anything more is rejected
  // before a list is sized from it. what names the records in the failure reason.
  void RequireRoomFor(uint64_t count, size_t min_record_size, const char* what = "record") const {
    if (min_record_size == 0) min_record_size = 1;
    if (count > Remaining() / min_record_size)
      throw InputError(std::string(what) + " count " + std::to_string(count) + " before byte " +
                       std::to_string(pos_) + " exceeds the " + std::to_string(Remaining()) +
                       " bytes left in the file");
  }

 private:
  [[gnu::always_inline]] uint64_t Unsigned(size_t n) {
    ByteView b = ReadBytes(n);
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, b.data(), n);  // one load; GCC does not merge the byte loop into one
    } else {
      for (size_t i = n; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
    }
    return v;
  }

  ByteView data_;
  size_t pos_ = 0;
};

}  // namespace kelvoran
