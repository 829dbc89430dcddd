#include "app/application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/messages.h"

namespace kelvoran {

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/kelvoran.svg")); }

QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
      !translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), folder)) {
    delete translator;
    return nullptr;
  }
  app.installTranslator(translator);
  return translator;
}

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(QString::fromUtf8(ui::kApplicationTitle));
  QApplication::setWindowIcon(ProgramIcon());  // the window's and every message box's
  QFont font;
  font.setFamilies({"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"});
  font.setPixelSize(12);
  QApplication::setFont(font);
  InstallQtTranslations(app, QLocale::system());
}

}  // namespace kelvoran
