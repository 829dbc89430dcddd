#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kelvoran {

// File and folder names are bytes. Most are UTF-8, but drawings copied from Windows keep
// their Shift-JIS names, which a UTF-8 reading turns into rows of replacement marks. Such a
// name is shown decoded from code page 932 instead; the bytes themselves stay untouched for
// every file operation, so only what the user reads changes.
bool IsUtf8(std::string_view bytes);
std::string DisplayText(const std::string& bytes);  // UTF-8
QString DisplayName(const std::string& bytes);

}  // namespace kelvoran
