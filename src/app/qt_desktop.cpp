#include "app/qt_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "app/app_paths.h"
#include "app/messages.h"
#include "app/qt_path.h"

namespace kelvoran {

namespace {

// Letting events through costs little, but a listing polls once per file; a few dozen
// pumps a second keep the window painted and Escape noticed.
constexpr qint64 kPumpIntervalMs = 40;

void Prepare(QMessageBox& box, Desktop::MessageKind kind, const std::string& text) {
  box.setWindowTitle(QString::fromUtf8(ui::kApplicationTitle));
  box.setText(QString::fromUtf8(text));
  switch (kind) {
    case Desktop::MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case Desktop::MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case Desktop::MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
}

}  // namespace

void QtDesktop::Beep() { QApplication::beep(); }

Desktop::Answer QtDesktop::ShowMessage(QWidget* parent, MessageKind kind, Buttons buttons,
                                       const std::string& text) {
  QMessageBox box(parent);
  Prepare(box, kind, text);
  if (buttons == Buttons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return Answer::Ok;
}

void QtDesktop::ShowMessageWithDetails(QWidget* parent, MessageKind kind, const std::string& text,
                                       const std::string& details) {
  QMessageBox box(parent);
  Prepare(box, kind, text);
  box.setStandardButtons(QMessageBox::Ok);
  if (!details.empty()) box.setDetailedText(QString::fromUtf8(details));
  box.exec();
}

std::optional<std::string> QtDesktop::ChooseFolder(QWidget* parent, const std::string& title,
                                                   const std::string& start_folder) {
  QString dir =
      QFileDialog::getExistingDirectory(parent, QString::fromUtf8(title), PathToQt(start_folder));
  if (dir.isEmpty()) return std::nullopt;
  return WithSeparator(PathFromQt(dir));
}

#ifdef _WIN32

// The shell opens the file with its program (ShellExecute) and tells at once whether it
// could: a file type without a program fails there.
void QtDesktop::OpenWithAssociatedApplication(const std::string& path,
                                              std::function<void()> no_program) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQt(path)))) no_program();
}

#else

// xdg-open says by its exit code whether the desktop had a program for the file, which
// QDesktopServices does not here: it only starts xdg-open. The URL is percent-encoded from
// the path's bytes, so a name that is not UTF-8 reaches the program as it is on disk.
void QtDesktop::OpenWithAssociatedApplication(const std::string& path,
                                              std::function<void()> no_program) {
  const QUrl url = QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode);
  auto* opener = new QProcess(this);
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({QString::fromLatin1(url.toEncoded())});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  connect(opener, &QProcess::errorOccurred, this, [opener, url, no_program](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    opener->deleteLater();
    if (!QDesktopServices::openUrl(url)) no_program();
  });
  connect(opener, &QProcess::finished, this,
          [opener, no_program](int code, QProcess::ExitStatus status) {
            opener->deleteLater();
            if (status != QProcess::NormalExit || code != 0) no_program();
          });
  opener->start();
}

#endif

bool QtDesktop::EscapeHeld() {
  Pump();
  bool pressed = escape_pressed_;
  escape_pressed_ = false;
  return pressed;
}

void QtDesktop::ProcessPendingEvents() { Pump(); }

void QtDesktop::Pump() {
  if (since_pump_.isValid() && since_pump_.elapsed() < kPumpIntervalMs) return;
  qApp->installEventFilter(this);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(this);
  since_pump_.restart();
}

// Installed only while a blocking search lets events through: paints pass, Escape is
// noted, and every other input is dropped, so no handler of the window can start while
// the search is still on the stack. A close request passes: the window stops the search
// and closes after it.
bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) escape_pressed_ = true;
      return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kelvoran
