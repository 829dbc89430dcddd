#pragma once

#include <string>
#include <string_view>

namespace kelvoran {

// Drawing text is Shift-JIS bytes, copied and measured in bytes and never converted.
// std::string is used as an owned byte string; it may hold zero bytes.
using ByteString = std::string;
using ByteView = std::string_view;

}  // namespace kelvoran
