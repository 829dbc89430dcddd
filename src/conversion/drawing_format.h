#pragma once

#include <optional>
#include <string>

#include "conversion/convert.h"
#include "packing/layer_packer.h"

namespace kelvoran {

enum class DrawingFormat { Jww, Jws, Jwc, Jwk };

// The format a batch chooses for a file: by its upper-cased extension (".JWW", ".JWS",
// ".JWC", ".JWK"); any other name has none.
std::optional<DrawingFormat> FormatForFileName(const std::string& name);
const char* FormatName(DrawingFormat format);  // "JWW", ...

// The format's signature check.
bool HasFormatSignature(DrawingFormat format, const std::string& path);

ConvertResult ConvertFile(DrawingFormat format, const std::string& source,
                          const std::string& output, const StatusSink& status,
                          const ConvertOptions& options);

// Reads and packs the file in memory only, leaving the packing map in packer; nothing is
// written and no image is unpacked. False when the file cannot be read.
bool PlanPacking(DrawingFormat format, const std::string& source, LayerPacker& packer);

}  // namespace kelvoran
