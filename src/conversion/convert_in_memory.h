#pragma once

#include <cstdint>
#include <string>

#include "conversion/format_table.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"

namespace kelvoran {

// One file converted from bytes to bytes, with the steps of ConvertItem but no output
// file: through the whole document, or through the format's streaming conversion where
// it has one. The two must agree on every field for every input; the differential test
// and fuzzer hold them to it.
struct InMemoryConversion {
  bool Read = false;     // the source was read (parsed, or planned)
  bool Written = false;  // Output holds the whole packed file
  std::string Reason;    // why a step failed
  int32_t Version = 0;
  LayerPacker Packer;
  TableNames Names;
  ByteString Output;
};

InMemoryConversion ConvertInMemory(const FormatRow& format, ByteView source,
                                   ImageScratch& images, bool with_document);

}  // namespace kelvoran
