#pragma once

#include <QString>
#include <string>

namespace kelvoran {

// File and folder names are bytes. Most are UTF-8, but drawings and folders copied from
// Windows keep their Shift-JIS names, which a UTF-8 reading turns into rows of replacement
// marks. Each name of a path is shown as DisplayPath decodes it; the bytes themselves stay
// untouched for every file operation, so only what the user reads changes.
std::string DisplayText(const std::string& bytes);  // UTF-8
QString DisplayName(const std::string& bytes);

}  // namespace kelvoran
