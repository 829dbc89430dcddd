#include "app/drawing_memo.h"

#include <iconv.h>

#include <cerrno>

#include "conversion/format_table.h"
#include "util/text.h"

namespace kelvoran {

namespace {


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

ByteString ReadListedMemo(const std::string& path, FileSystem& fs) {
  ByteString memo;
  if (!kelvoran::ReadDrawingMemo(path, memo, fs)) return {};
  return FilterControlChars(memo);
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
