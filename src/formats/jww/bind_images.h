#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/drawing.h"
#include "util/byte_reader.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Where and whether the bound images of JWW files (version 700 and above) are unpacked.
// The caller owns the folder: the window uses its "TEMP" folder, the command line a
// private folder per run. TempImageFolder ends with '/'.
struct BindImageOptions {
  std::string TempImageFolder;
  bool ExtractBindImages = true;
  bool LoadBindImages = true;
};

struct TBindImageType {
  ByteString Name;   // as stored; also the temporary file's name
  int32_t Size = 0;  // byte length of the data as stored
  bool Used = false;
};

}  // namespace kelvoran
