#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "app/desktop.h"

namespace kelvoran {

// The real desktop: Qt message boxes and folder chooser, the application beep, and the
// desktop's own opener for files: xdg-open on POSIX systems, the shell's on Windows (no
// command line is built on either).
class QtDesktop : public QObject, public Desktop {
 public:
  void Beep() override;
  Answer ShowMessage(QWidget* parent, MessageKind kind, Buttons buttons,
                     const std::string& text) override;
  void ShowMessageWithDetails(QWidget* parent, MessageKind kind, const std::string& text,
                              const std::string& details) override;
  std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& title,
                                          const std::string& start_folder) override;
  void OpenWithAssociatedApplication(const std::string& path,
                                     std::function<void()> no_program) override;
  bool EscapeHeld() override;
  void ProcessPendingEvents() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pump();

  bool escape_pressed_ = false;
  QElapsedTimer since_pump_;
};

}  // namespace kelvoran
