#include "app/application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/messages.h"

namespace kelvoran {

#ifdef _WIN32

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 256}) icon.addFile(QStringLiteral(":/kelvoran-%1.png").arg(size));
  return icon;
}

// Each face by its English and its Japanese name, for the system may list either; the
// BIZ UD pair of Windows 10 takes their place where the optional MS fonts are missing.
QStringList GothicFamilies(bool fixed_pitch) {
  return fixed_pitch ? QStringList{"MS Gothic", QString::fromUtf8("ＭＳ ゴシック"), "BIZ UDGothic"}
                     : QStringList{"MS PGothic", QString::fromUtf8("ＭＳ Ｐゴシック"), "BIZ UDPGothic"};
}

#else

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/kelvoran.svg")); }

QStringList GothicFamilies(bool fixed_pitch) {
  return fixed_pitch ? QStringList{"IPAGothic", "IPAPGothic", "Noto Sans Mono CJK JP"}
                     : QStringList{"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"};
}

#endif

QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
#ifdef _WIN32
  // The zip carries Qt's translations in a folder beside the program, as its plugins.
  folders << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#endif
  auto* translator = new QTranslator(&app);
  for (const QLocale& wanted : {locale, QLocale(QLocale::Japanese, QLocale::Japan)})
    for (const QString& folder : folders)
      if (translator->load(wanted, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        app.installTranslator(translator);
        return translator;
      }
  delete translator;
  return nullptr;
}

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(QString::fromUtf8(ui::kApplicationTitle));
  QApplication::setWindowIcon(ProgramIcon());  // the window's and every message box's
  QFont font;
  font.setFamilies(GothicFamilies(false));
  font.setPixelSize(12);
  QApplication::setFont(font);
  InstallQtTranslations(app, QLocale::system());
}

}  // namespace kelvoran
