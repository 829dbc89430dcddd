#include "util/display_path.h"

#include "util/cp932.h"
#include "util/text.h"

namespace kelvoran {

std::string DisplayCp932(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  if (DecodeCp932Runs(
          bytes, [&](std::string_view run) { out += run; }, [&](unsigned char) { out += kReplacement; }))
    return out;
  // No converter for CP932 on this system: only ASCII is certain.
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
    else out += kReplacement;
  }
  return out;
}

namespace {

void AppendName(std::string_view name, std::string& out) {
  if (IsValidUtf8(name)) out += name;
  else out += DisplayCp932(name);
}

}  // namespace

std::string DisplayPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // '/' is never the second byte of a CP932 character, so cutting there never splits
    // one. '\' can be (表 is 0x95 0x5C), so it never cuts, on Windows either: paths are
    // UTF-8 there inside the program, and a name that is not (a settings value, a CP932
    // name of a drawing's own) is decoded whole, its 0x5C bytes read as CP932 reads them.
    if (path[i] != '/') continue;
    AppendName(path.substr(start, i - start), out);
    out += path[i];
    start = i + 1;
  }
  AppendName(path.substr(start), out);
  return out;
}

}  // namespace kelvoran
