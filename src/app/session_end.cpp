#include "app/session_end.h"

#ifdef _WIN32

#include <QCoreApplication>

namespace kelvoran {

SessionEndNotifier::SessionEndNotifier(QObject* parent) : QObject(parent) {
  // Direct: the process is ended once the WM_ENDSESSION being handled returns, so a
  // queued call would never run.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SessionEndNotifier::Ended,
          Qt::DirectConnection);
}

SessionEndNotifier::~SessionEndNotifier() = default;

}  // namespace kelvoran

#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>

namespace kelvoran {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the notifier's pipe: a signal handler can reach nothing but a global.
volatile sig_atomic_t g_end_fd = -1;

extern "C" void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_end_fd >= 0) (void)!::write(g_end_fd, &byte, 1);  // full pipe: one byte is enough
  errno = saved;
}

}  // namespace

SessionEndNotifier::SessionEndNotifier(QObject* parent) : QObject(parent) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_end_fd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    emit Ended();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &previous_[i]);
}

SessionEndNotifier::~SessionEndNotifier() {
  if (pipe_[0] < 0) return;
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  g_end_fd = -1;
  delete notifier_;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

}  // namespace kelvoran

#endif
