#include "app/drawing_memo.h"

#include "conversion/format_table.h"
#include "util/cp932.h"
#include "util/text.h"

namespace kelvoran {

ByteString ReadListedMemo(const std::string& path, FileSystem& fs) {
  ByteString memo;
  if (!kelvoran::ReadDrawingMemo(path, memo, fs)) return {};
  return FilterControlChars(memo);
}

std::string ShiftJisToUtf8(ByteView text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  if (!DecodeCp932Runs(
          text, [&](std::string_view run) { out += run; }, [&](unsigned char) { out += kReplacement; }))
    return std::string(text);  // no converter at all: the bytes as they are
  return out;
}

}  // namespace kelvoran
