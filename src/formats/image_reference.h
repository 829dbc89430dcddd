#pragma once

#include "util/byte_string.h"

namespace kelvoran {

// Texts of every format can place an image: the reference is this prefix, then the
// image's name and, after a comma, the parameters the drawing program places it with.
inline constexpr ByteView kImagePrefix = "^@BM";

// While a drawing carries the image itself, its reference points into the drawing
// program's temporary folder: the prefix, this folder, then the name up to the first
// comma. A format that cannot carry the image drops the folder part and keeps a plain
// reference.
inline constexpr ByteView kTempImageMarker = "^@BM%temp%";
static_assert(kTempImageMarker.starts_with(kImagePrefix));

}  // namespace kelvoran
