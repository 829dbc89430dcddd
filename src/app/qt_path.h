#pragma once

#include <QString>
#include <string>

namespace kelvoran {

// Paths between Qt and the file system: what a dialog, a drop or the program's own
// location gives as a QString, and back. On POSIX systems a path is the disk's bytes,
// kept through Qt's file name encoding. On Windows it is UTF-8 with '\' as Explorer writes
// it; Qt's local 8-bit encoding there is the ANSI code page, which holds no Japanese name
// on most systems and so is never used for a path.
std::string PathFromQt(const QString& path);
QString PathToQt(const std::string& path);

}  // namespace kelvoran
