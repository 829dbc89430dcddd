/*
 * Converts paths between QString and the program's byte strings, which hold UTF-8 with native
 * separators on Windows and the bytes of QFile's file name encoding elsewhere.
 */
#include "app/qt_path.h"

#include <QDir>
#include <QFile>

namespace kelvoran {

#ifdef _WIN32

std::string PathFromQt(const QString& path) { return QDir::toNativeSeparators(path).toUtf8().toStdString(); }

// With '/', as Qt spells paths on every system.
QString PathToQt(const std::string& path) { return QDir::fromNativeSeparators(QString::fromUtf8(path)); }

#else

std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString PathToQt(const std::string& path) { return QFile::decodeName(path.c_str()); }

#endif

}  // namespace kelvoran
