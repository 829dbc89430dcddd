#pragma once

#include <cstddef>

namespace kelvoran {

// A file mapped read-only can be cut short by another program while it is read; a read
// past its new end then raises SIGBUS, which by default ends the whole process with the
// outputs of every worker unfinished. While a mapping is watched here, such a read goes
// on instead: the pages from the one that faulted to the mapping's end are replaced by
// pages of zeros, and Cut() tells the reader that what it read is not the file. A fault
// anywhere else goes to the disposition that was there before the first watch (by default
// the end of the process), so a real crash still crashes. The handler is installed once,
// by the first watch, and stays. On Windows there is nothing to watch: a mapped file
// cannot be cut short there (see mapping_cut_guard.cpp), and Cut() stays false.
class MappingCutGuard {
 public:
  MappingCutGuard() = default;
  ~MappingCutGuard() { Release(); }
  MappingCutGuard(const MappingCutGuard&) = delete;
  MappingCutGuard& operator=(const MappingCutGuard&) = delete;

  // Watches the mapping at [start, start + length). False when it cannot be watched (too
  // many mappings at once, or no handler could be installed): it must then not be read.
  bool Watch(const void* start, size_t length);
  // Whether a read of the watched mapping met a page the file no longer has.
  bool Cut() const;
  // Stops watching; before the mapping is unmapped, so that no other mapping later put at
  // the same addresses is taken for it.
  void Release();

 private:
  int slot_ = -1;
};

}  // namespace kelvoran
