#pragma once

#include <string>
#include <string_view>

#include "util/text.h"

namespace kelvoran::cli {

// The drawings keep their group and layer names as Shift-JIS bytes (code page 932). These
// turn them into UTF-8 for a person or a report to read; the files are never changed.

struct DecodedName {
  std::string Text;   // UTF-8; a byte that is no CP932 character becomes U+FFFD
  bool Exact = true;  // Text encodes back to exactly the bytes it came from
};

DecodedName DecodeCp932(std::string_view bytes);

// A name as the dry run shows it: in double quotes, with '"' and '\' escaped and control
// characters (U+0080..U+009F as the two bytes of their UTF-8) and undecodable bytes as
// \xHH, so a name can neither end the quote nor the line.
std::string QuotedName(std::string_view bytes);

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace kelvoran::cli
