#include "app/drawing_memo.h"

#include <iconv.h>

#include <cerrno>

#include "conversion/format_table.h"
#include "util/text.h"

namespace kelvoran {

namespace {

ByteString MemoOf(DrawingFormat format, const std::string& path) {
  ByteString memo;
  const FormatRow& row = FormatOf(format);
  if (!row.ReadMemo || !row.ReadMemo(path, memo)) return {};
  return FilterControlChars(memo);
}

class Iconv {
 public:
  Iconv() : cd_(::iconv_open("UTF-8", "CP932")) {}
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

ByteString ReadDrawingMemo(const std::string& path) {
  ByteString ext = UpperExtensionOf(path);
  // The drawing program's own backup of a JWW drawing (".JW$") is one too.
  if (ext == ".JW$") return MemoOf(DrawingFormat::Jww, path);
  // A backup may hold a drawing of either system; its content tells which.
  if (ext == ".BAK" || ext.starts_with(".BK")) {
    for (DrawingFormat format : {DrawingFormat::Jwc, DrawingFormat::Jww})
      if (HasFormatSignature(FormatOf(format), path)) return MemoOf(format, path);
    return {};
  }
  const FormatRow* row = FormatForFileName(path);
  return row ? MemoOf(row->Id, path) : ByteString();
}

std::string ShiftJisToUtf8(ByteView text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  Iconv cd;
  if (!cd.ok()) return std::string(text);
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t done = ::iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a lead byte at the very end: replace one byte and go on.
    out += kReplacement;
    ++in;
    --in_left;
    ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace kelvoran
