#pragma once

#include <cstdint>
#include <string>

#include "conversion/format_table.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"

namespace kelvoran {

// One file converted from bytes to bytes, with the steps of ConvertItem but no output
// file, by the conversion new_conversion makes (the streaming one of the format's row
// when null). The streaming conversion and the one through the document must agree on
// every field for every input; the differential test and fuzzer hold them to it.
struct InMemoryConversion {
  bool Read = false;     // the source was read (planned)
  bool Written = false;  // Output holds the whole packed file
  std::string Reason;    // why a step failed
  int32_t Version = 0;
  LayerPacker Packer;
  TableNames Names;
  ByteString Output;
};

InMemoryConversion ConvertInMemory(const FormatRow& format, ByteView source, ImageScratch& images,
                                   NewConversionFn new_conversion = nullptr);

}  // namespace kelvoran
