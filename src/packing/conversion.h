#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/drawing.h"
#include "packing/convert.h"
#include "packing/layer_packer.h"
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

// A layer reference is a (Layer, LayerGroup) pair in JWW and JWS records and a combined
// group * 16 + layer byte in JWC and JWK records.
inline void CountReference(LayerPacker& p, TEntBase& b) { p.CountPair(b.Layer, b.LayerGroup); }
inline void RemapReference(LayerPacker& p, TEntBase& b) { p.RemapPair(b.Layer, b.LayerGroup); }
inline void CountReference(LayerPacker& p, uint8_t& index) { p.CountByteIndex(index); }
inline void RemapReference(LayerPacker& p, uint8_t& index) { p.RemapByteIndex(index); }

// Counts every reference with count, builds the map and rewrites the same references:
// the part of packing that every format shares.
template <typename ForEach>
void PackReferences(LayerPacker& packer, ForEach&& for_each_reference) {
  packer.ResetUsage();
  for_each_reference([&](auto& ref) { CountReference(packer, ref); });
  packer.BuildPackingMap();
  for_each_reference([&](auto& ref) { RemapReference(packer, ref); });
}

}  // namespace kelvoran
