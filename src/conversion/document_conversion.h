#pragma once

#include <memory>

#include "conversion/format_table.h"

namespace kelvoran {

// The conversion of a format through its whole document: Plan reads the document and
// packs it, Write writes it out. It holds every record at once, which the streaming
// conversion of the format's row never does; it is the reference that the streaming one
// is held to, byte for byte and failure for failure, by the tests and the fuzzers, which
// pass it where a conversion is chosen (ConvertOptions::NewConversion, ConvertInMemory).
std::unique_ptr<StreamConversion> NewDocumentConversion(DrawingFormat format);

}  // namespace kelvoran
