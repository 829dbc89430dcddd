/*
 * Decodes file-system bytes through DisplayPath, as UTF-8 or as a QString of it.
 */
#include "app/display_name.h"

#include "util/display_path.h"

namespace kelvoran {

std::string DisplayText(const std::string& bytes) { return DisplayPath(bytes); }

QString DisplayName(const std::string& bytes) { return QString::fromStdString(DisplayText(bytes)); }

}  // namespace kelvoran
