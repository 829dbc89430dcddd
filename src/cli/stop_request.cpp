#include "cli/stop_request.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kelvoran::cli {

namespace {

std::atomic<bool> g_stop{false};

// Made once and never destroyed: a console handler may still be waiting on it while the
// process exits and runs the destructors of statics.
struct Stopped {
  std::mutex Mutex;
  std::condition_variable Said;
  bool Done = false;
};

Stopped& BatchEnd() {
  static Stopped* const stopped = new Stopped;
  return *stopped;
}

#ifdef _WIN32

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stop = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning lets the system end the process: the file under way is given the time
      // to be put in place or removed, within what the system allows.
      g_stop = true;
      WaitUntilBatchStopped(kCloseWait);
      return TRUE;
  }
  return FALSE;
}

#else

extern "C" void OnSignal(int) { g_stop = true; }

#endif

}  // namespace

void InstallStopRequests() {
  BatchEnd();  // made before a handler can wait on it
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A reader of the report that went away (| head) ends the report, not the process in the
  // middle of a write; past a file-size limit a write must fail like a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}

bool StopRequested() { return g_stop; }

void RequestStop() { g_stop = true; }

void SayBatchStopped() {
  Stopped& end = BatchEnd();
  std::lock_guard<std::mutex> lock(end.Mutex);
  end.Done = true;
  end.Said.notify_all();
}

bool WaitUntilBatchStopped(std::chrono::milliseconds limit) {
  Stopped& end = BatchEnd();
  std::unique_lock<std::mutex> lock(end.Mutex);
  return end.Said.wait_for(lock, limit, [&] { return end.Done; });
}

}  // namespace kelvoran::cli
