#pragma once

#include <QIcon>
#include <QLocale>
#include <QStringList>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace kelvoran {

// The program's icon, from data/kelvoran.svg built into the program. On Windows it is
// built in as PNG pictures drawn from it, since Qt's SVG module is not built there.
QIcon ProgramIcon();

// The Gothic faces for the window's texts, proportional or fixed-pitch, best first. The
// designed faces are Windows' own MS Gothic pair; other systems take IPA and Noto faces
// in their place.
QStringList GothicFamilies(bool fixed_pitch);

// Installs Qt's own translations (the buttons of message boxes, the folder dialogs) for
// locale's language. When Qt has none for it (the C locale of a bare session, say), the
// window's own language is taken, Japanese, so the buttons never read in a third language
// beside the window's texts. Answers the translator installed, or null when none loads.
// Looked for in Qt's own folder and, on Windows, in "translations" beside the program.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

// What the program sets up before its window: title, fonts, icon, Qt's translations.
void SetUpApplication(QApplication& app);

}  // namespace kelvoran
