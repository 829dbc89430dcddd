#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <QObject>

class QSocketNotifier;

namespace kelvoran {

// The end of the session, turned into one Qt signal on the window's thread, where the
// window can stop a batch after its file under way, save its settings and remove its
// temporary folder before the program ends.
//
// On POSIX systems: SIGTERM (the session ending at logout), SIGHUP (its terminal gone) and
// SIGINT, which a signal handler only notes in a pipe, since it may do none of that
// itself. One at a time; the previous handlers come back when it goes.
//
// On Windows, where a program with a window gets no signal at logoff: Qt's aboutToQuit,
// which it emits while handling WM_ENDSESSION; Windows ends the process as soon as that
// message is answered. (The WM_QUERYENDSESSION before it arrives as commitDataRequest.)
// aboutToQuit also comes when the event loop ends after an ordinary close, when the window
// has nothing left to do.
class SessionEndNotifier : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndNotifier(QObject* parent = nullptr);
  ~SessionEndNotifier() override;

 signals:
  void Ended();

#ifndef _WIN32
 private:
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[3] = {};
#endif
};

}  // namespace kelvoran
