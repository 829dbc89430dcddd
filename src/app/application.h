#pragma once

#include <QIcon>
#include <QLocale>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace kelvoran {

// The program's icon, from data/kelvoran.svg built into the program.
QIcon ProgramIcon();

// Installs Qt's own translations (the buttons of message boxes, the folder dialogs) for
// locale's language. When Qt has none for it (the C locale of a bare session, say), the
// window's own language is taken, Japanese, so the buttons never read in a third language
// beside the window's texts. Answers the translator installed, or null when none loads.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);

// What the program sets up before its window: title, fonts, icon, Qt's translations.
void SetUpApplication(QApplication& app);

}  // namespace kelvoran
