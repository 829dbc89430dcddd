// Converts one input through the document and without it, in memory, with the bound
// images unpacked to and reloaded from a private folder; any difference in what was read,
// why it failed, the map or the output bytes is a finding.
#pragma once

#include "conversion/convert_in_memory.h"
#include "conversion/document_conversion.h"
#include "conversion/image_folder.h"
#include "fuzz_support.h"

namespace kelvoran::fuzz {

inline void RequireSameConversion(DrawingFormat id, ByteView input) {
  const FormatRow& format = FormatOf(id);
  FixedImageFolder images(PrivateImageFolder(), SystemFileSystem());
  InMemoryConversion doc = ConvertInMemory(format, input, images, NewDocumentConversion);
  InMemoryConversion streamed = ConvertInMemory(format, input, images);
  Require(doc.Read == streamed.Read, "streaming read differs");
  Require(doc.Written == streamed.Written, "streaming write differs");
  Require(doc.Reason == streamed.Reason, "streaming failure reason differs");
  Require(doc.Version == streamed.Version, "streaming version differs");
  for (size_t i = 0; i < 256; ++i) {
    const UsageRow& a = doc.Packer.LayerUsage[i];
    const UsageRow& b = streamed.Packer.LayerUsage[i];
    if (a.Count != b.Count || a.NewIndex != b.NewIndex)
      std::fprintf(stderr, "layer %zu: count %d/%d, new index %d/%d (document/streamed), written %d, reason: %s\n",
                   i, a.Count, b.Count, a.NewIndex, b.NewIndex, doc.Written, doc.Reason.c_str());
    Require(a.Count == b.Count && a.NewIndex == b.NewIndex, "streaming map differs");
  }
  Require(doc.Names.Groups == streamed.Names.Groups && doc.Names.Layers == streamed.Names.Layers,
          "streaming names differ");
  Require(doc.Output == streamed.Output, "streaming output differs");
}

}  // namespace kelvoran::fuzz
