#include "app/drawing_memo.h"

#include <iconv.h>

#include <cerrno>

#include "conversion/jwc_files.h"
#include "conversion/jwk_files.h"
#include "formats/jwc/jwc_document.h"
#include "formats/jwk/jwk_document.h"
#include "formats/jww/jww_document.h"
#include "formats/jww/jww_file.h"
#include "util/text.h"

namespace kelvoran {

namespace {

ByteString UpperExtensionOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return AsciiUpper(ByteView(path).substr(dot));
}

ByteString JwcMemo(const std::string& path) {
  TJwcDocument doc;
  if (!ReadJwcMemo(path, doc)) return {};
  return FilterControlChars(doc.Header.Memo1 + " " + doc.Header.Memo2);
}

ByteString JwkMemo(const std::string& path) {
  TJwkDocument doc;
  if (!ReadJwkMemo(path, doc)) return {};
  return FilterControlChars(doc.Header.Memo1 + " " + doc.Header.Memo2);
}

ByteString JwwMemo(const std::string& path) {
  TJwwDocument doc;
  if (!ReadJwwMemo(path, doc)) return {};
  return FilterControlChars(doc.Header.Memo);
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
  if (ext == ".JWC") return JwcMemo(path);
  if (ext == ".JWK") return JwkMemo(path);
  if (ext == ".JWW" || ext == ".JW$") return JwwMemo(path);
  if (ext == ".BAK" || ext.starts_with(".BK")) {
    if (IsJwcFile(path)) return JwcMemo(path);
    if (IsJwwFile(path)) return JwwMemo(path);
  }
  return {};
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
