/*
 * Reads a drawing's memo, empty when the read fails, strips control characters, and separately
 * decodes Shift-JIS bytes to UTF-8.
 */
#include "app/drawing_memo.h"

#include "conversion/format_table.h"
#include "util/display_path.h"
#include "util/text.h"

namespace kelvoran {

ByteString ReadListedMemo(const std::string& path, FileSystem& fs) {
  ByteString memo;
  if (!kelvoran::ReadDrawingMemo(path, memo, fs)) return {};
  return FilterControlChars(memo);
}

std::string ShiftJisToUtf8(ByteView text) { return DisplayCp932(text); }

}  // namespace kelvoran
