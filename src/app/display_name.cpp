#include "app/display_name.h"

#include "app/drawing_memo.h"
#include "util/text.h"

namespace kelvoran {

bool IsUtf8(std::string_view bytes) { return IsValidUtf8(bytes); }

std::string DisplayText(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : ShiftJisToUtf8(bytes);
}

QString DisplayName(const std::string& bytes) { return QString::fromStdString(DisplayText(bytes)); }

}  // namespace kelvoran
