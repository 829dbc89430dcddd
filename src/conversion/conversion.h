#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/drawing.h"
#include "conversion/convert.h"
#include "packing/layer_packer.h"
#include "packing/pack_references.h"
#include "util/byte_string.h"

namespace kelvoran {

// The common sequence of every conversion, with the format's own steps plugged in. The
// document lives in the format's closure and is released when the conversion returns.
struct ConversionSteps {
  std::function<bool(ByteView)> Read;           // parse the source bytes into the document
  std::function<void(LayerPacker&)> Pack;       // count, map, rewrite, move tables
  std::function<bool(ByteString&)> Write;       // serialise the document
  std::function<void()> AfterWrite;             // e.g. delete temporary images; may be empty
};

ConvertResult RunConversion(const std::string& source, const std::string& output,
                            const StatusSink& status, const ConversionSteps& steps,
                            FileSystem& fs);

std::string ConversionStatusText(const std::string& source, const std::string& output);

// The ".BAK" name of an output: its extension replaced (A.jww -> A.BAK).
std::string BackupPathOf(const std::string& path);

}  // namespace kelvoran
