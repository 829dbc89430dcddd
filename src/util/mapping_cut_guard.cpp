#include "util/mapping_cut_guard.h"

#ifdef _WIN32

namespace kelvoran {

// Nothing to watch on Windows: no source is mapped there (FileSystem::MapReadOnly refuses
// every file, which is then read), so no page of a drawing can fail to come in.
bool MappingCutGuard::Watch(const void*, size_t length) {
  Release();
  if (length == 0) return false;
  slot_ = 0;
  return true;
}

bool MappingCutGuard::Cut() const { return false; }

void MappingCutGuard::Release() { slot_ = -1; }

}  // namespace kelvoran

#else

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace kelvoran {

namespace {

// One slot per mapping being read; a conversion reads one source at a time, so this is
// several times the workers a batch runs. The handler may run on any thread at any moment
// and takes no lock: each slot is a sequence lock whose count is odd while its owner
// changes it, and the handler trusts only a start and length read between two equal,
// even counts.
constexpr int kSlots = 64;

struct Slot {
  std::atomic<bool> Taken{false};
  std::atomic<uint32_t> Sequence{0};
  std::atomic<uintptr_t> Start{0};
  std::atomic<size_t> Length{0};  // 0: nothing watched
  std::atomic<bool> Cut{false};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

Slot g_slots[kSlots];
struct sigaction g_previous;
uintptr_t g_page_size = 0;
bool g_installed = false;
std::once_flag g_install_once;

// The disposition there was before ours, for a fault that is not ours to mend.
void PassOn(int signal, siginfo_t* info, void* context) {
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler == SIG_IGN && info->si_code <= 0) return;  // sent, and ignored before
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // The default: the process ends as it would have without this handler. The signal is
  // blocked while it is handled, so the one raised here arrives as the handler returns; a
  // fault of the hardware would also come again at the same access.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  ::raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  // si_code > 0: the kernel's report of an access, not a signal some process sent.
  if (info->si_code > 0) {
    for (Slot& slot : g_slots) {
      const uint32_t before = slot.Sequence.load();
      if (before & 1) continue;
      const uintptr_t start = slot.Start.load();
      const size_t length = slot.Length.load();
      if (slot.Sequence.load() != before || length == 0) continue;
      if (address < start || address - start >= length) continue;
      // Zeros from the faulting page to the mapping's end: one signal for the whole cut
      // rather than one per page the walk goes on to read.
      const uintptr_t page = address & ~(g_page_size - 1);
      void* zeros = ::mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;  // nothing to read on with: a crash after all
      slot.Cut.store(true);
      errno = saved_errno;
      return;
    }
  }
  PassOn(signal, info, context);
  errno = saved_errno;
}

void Install() {
  g_page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction ours = {};
  ours.sa_sigaction = OnBusError;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  g_installed = ::sigaction(SIGBUS, &ours, &g_previous) == 0;
}

}  // namespace

bool MappingCutGuard::Watch(const void* start, size_t length) {
  Release();
  std::call_once(g_install_once, Install);
  if (!g_installed || length == 0) return false;
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!g_slots[i].Taken.compare_exchange_strong(free, true)) continue;
    Slot& slot = g_slots[i];
    slot.Sequence.fetch_add(1);
    slot.Cut.store(false);
    slot.Start.store(reinterpret_cast<uintptr_t>(start));
    slot.Length.store(length);
    slot.Sequence.fetch_add(1);
    slot_ = i;
    return true;
  }
  return false;
}

bool MappingCutGuard::Cut() const { return slot_ >= 0 && g_slots[slot_].Cut.load(); }

void MappingCutGuard::Release() {
  if (slot_ < 0) return;
  Slot& slot = g_slots[slot_];
  slot.Sequence.fetch_add(1);
  slot.Length.store(0);
  slot.Start.store(0);
  slot.Sequence.fetch_add(1);
  slot.Taken.store(false);
  slot_ = -1;
}

}  // namespace kelvoran

#endif  // _WIN32
