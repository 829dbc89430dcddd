#pragma once

#include <cstdint>

namespace kelvoran {

// What the machine and the system let this process hold, read where a batch sizes itself
// and where a conversion decides whether a file can be held at all.

inline constexpr uint64_t kNoLimit = UINT64_MAX;

// The machine's physical memory in bytes.
uint64_t PhysicalMemory();

// The most memory the process may reserve, in bytes, or kNoLimit. On POSIX systems the
// soft RLIMIT_AS. On Windows the user address space where it is smaller than the machine's
// memory (a 32-bit process); a 64-bit process has none.
uint64_t AddressSpaceLimit();

// How many files the process may hold open at once. On POSIX systems the soft
// RLIMIT_NOFILE is first raised to the hard limit.
uint64_t OpenFileLimit();

// Under an address-space limit: glibc gives each thread a malloc arena of its own that
// reserves 64 MB of address space; two serve a batch as well. Nothing elsewhere.
void LimitMallocArenas();

}  // namespace kelvoran
