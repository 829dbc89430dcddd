#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

#include "app/app_paths.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_desktop.h"
#include "app/qt_path.h"
#include "app/session_end.h"
#include "util/std_streams.h"

namespace {

// KELVORAN_SCREENSHOT=file.png: once the window is up, save a picture of it and close it
// the ordinary way. For checking the fonts and layout on a display without a person.
void ScheduleScreenshot(kelvoran::MainWindow& window, const QString& path) {
  QTimer::singleShot(1500, &window, [&window, path] {
    QPixmap picture;
    if (QScreen* screen = window.screen())
      picture = screen->grabWindow(0, window.frameGeometry().x(), window.frameGeometry().y(),
                                   window.frameGeometry().width(), window.frameGeometry().height());
    if (picture.isNull()) picture = window.grab();
    picture.save(path);
    window.close();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before Qt opens anything: its warnings on stderr must not end up in a drawing or the
  // settings file.
  if (!kelvoran::OpenClosedStandardStreams()) return 1;
  QApplication app(argc, argv);
  kelvoran::SetUpApplication(app);

  const std::string program_folder =
      kelvoran::WithSeparator(kelvoran::PathFromQt(QApplication::applicationDirPath()));
  kelvoran::QtDesktop desktop;
  kelvoran::MainWindow window(desktop, program_folder, kelvoran::SystemFileSystem());
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.SaveSession(); });
  kelvoran::SessionEndNotifier session_end;
  QObject::connect(&session_end, &kelvoran::SessionEndNotifier::Ended, &window, [&window] {
    window.EndSession();
    QApplication::exit(0);  // also leaves a message box that is open
  });
  window.show();
  // Files and folders to open, as the desktop's "open with" gives them (Exec=kelvoran %F).
  // Qt has taken its own options out; on Windows the arguments came as UTF-16.
  std::vector<std::string> paths;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (!arguments[i].isEmpty()) paths.push_back(kelvoran::PathFromQt(QFileInfo(arguments[i]).absoluteFilePath()));
  if (!paths.empty()) window.OpenPaths(paths);
  if (QString shot = qEnvironmentVariable("KELVORAN_SCREENSHOT"); !shot.isEmpty())
    ScheduleScreenshot(window, shot);
  return QApplication::exec();
}
