#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "util/byte_string.h"

namespace kelvoran {

// Thrown by a writer when a value cannot be stored in its field (a string too long
// for its length prefix, a number outside its column). The write answers false and no
// output file is produced from the buffer.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stores v little-endian at p, in bytes claimed from a writer.
template <typename T>
void StoreLittleEndian(char* p, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
  }
}

// Appends little-endian values to an in-memory buffer; files are written from the
// finished buffer in one go. The buffer is grown ahead of the writes, a step at a time, so
// that a value costs a bounds check and a store rather than a string append per byte;
// Buffer() trims it to what was written.
class ByteWriter {
 public:
  ByteWriter() = default;
  // Writes into storage, keeping its capacity and dropping its content: a caller that
  // knows about how large the output will be reserves it once instead of letting the
  // buffer double (and copy itself) on the way.
  explicit ByteWriter(ByteString&& storage) : buf_(std::move(storage)) { buf_.clear(); }
  // Passes the bytes on to sink whenever about chunk bytes have gathered, so that a large
  // output is never held whole; Finish passes on the rest. A sink that cannot take the
  // bytes throws, and the write fails there.
  using Sink = std::function<void(ByteView)>;
  ByteWriter(size_t chunk, Sink sink) : sink_(std::move(sink)) { buf_.resize(chunk); }
  // The same in room that a caller keeps from one writer to the next, as a batch's worker
  // does from file to file: room it holds already is written over, never zero-filled
  // again (a fresh megabyte cleared for every small drawing was a tenth of a batch's
  // time). Only the bytes written are ever passed on. TakeRoom hands the room back.
  ByteWriter(ByteString&& room, size_t chunk, Sink sink) : buf_(std::move(room)), sink_(std::move(sink)) {
    if (buf_.size() < chunk) buf_.resize(chunk);
  }
  ByteString TakeRoom() {
    len_ = 0;
    return std::move(buf_);
  }
  void Finish() { Pass(); }

  ByteString& Buffer() {
    Trim();
    return buf_;
  }
  const ByteString& Buffer() const {
    Trim();
    return buf_;
  }
  // Bytes written so far, also those passed on to the sink.
  uint64_t Size() const { return passed_ + (handed_out_ ? buf_.size() : len_); }

  void Bytes(ByteView b) {
    if (sink_ && b.size() > buf_.size()) {  // a long run (an image) goes on uncopied
      Pass();
      sink_(b);
      passed_ += b.size();
      return;
    }
    if (!b.empty()) std::memcpy(Append(b.size()), b.data(), b.size());
  }
  void Fill(uint8_t value, size_t n) {
    if (n > 0) std::memset(Append(n), value, n);
  }
  void U8(uint8_t v) { *Append(1) = static_cast<char>(v); }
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
  // Room for the next n bytes, which count as written at once: a record whose size is
  // known is stored with one check of the room left instead of one per field. The caller
  // fills all n bytes before its next write, which may pass them on to the sink.
  char* Claim(size_t n) { return Append(n); }

 private:
  // Zero-filled room made ahead of the writes while the capacity lasts; small enough that
  // the pages touched ahead of the data stay few.
  static constexpr size_t kGrowStep = 64 * 1024;

  void Unsigned(uint64_t v, size_t n) {
    char* p = Append(n);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, n);
    } else {
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  }

  // The place of the next n bytes, which then count as written.
  char* Append(size_t n) {
    if (handed_out_ || n > buf_.size() - len_) Grow(n);
    char* p = buf_.data() + len_;
    len_ += n;
    return p;
  }

  void Pass() {
    if (!sink_ || len_ == 0) return;
    sink_(ByteView(buf_.data(), len_));
    passed_ += len_;
    len_ = 0;
  }

  void Grow(size_t n) {
    if (sink_) {
      Pass();
      if (n > buf_.size()) buf_.resize(n);
      return;
    }
    if (handed_out_) {  // the caller may have changed the buffer through Buffer()
      len_ = buf_.size();
      handed_out_ = false;
    }
    if (n <= buf_.size() - len_) return;
    if (n > buf_.max_size() - len_) throw std::length_error("output larger than memory");
    size_t want = len_ + n;
    // Past the capacity the string doubles it, so growing costs amortised constant time.
    size_t target = std::max(want, buf_.size() + kGrowStep);
    if (want <= buf_.capacity()) target = std::min(target, buf_.capacity());
    buf_.resize(target);
  }

  void Trim() const {
    if (handed_out_) return;
    buf_.resize(len_);
    handed_out_ = true;
  }

  mutable ByteString buf_;
  size_t len_ = 0;  // bytes written; buf_ holds len_ bytes and the room made ahead
  mutable bool handed_out_ = false;  // buf_ was trimmed for the caller, who may change it
  Sink sink_;
  uint64_t passed_ = 0;  // bytes passed on to the sink
};

}  // namespace kelvoran
