#pragma once

#include <signal.h>

#include <QObject>

class QSocketNotifier;

namespace kelvoran {

// SIGTERM (the session ending at logout), SIGHUP (its terminal gone) and SIGINT, turned into
// a Qt signal on the window's thread, where the window can save its settings and remove
// its temporary folder before the program ends; a signal handler itself may do neither.
// One at a time; the previous handlers come back when it goes.
class SessionEndNotifier : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndNotifier(QObject* parent = nullptr);
  ~SessionEndNotifier() override;

 signals:
  void Ended();

 private:
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[3] = {};
};

}  // namespace kelvoran
