/*
 * Converts one JWS file by giving RunConversion three callbacks that share one heap-held document:
 * reading fills it, packing works on it in place and writing serializes it.
 */
#include <memory>

#include "formats/jws/jws_file.h"
#include "conversion/conversion.h"
#include "packing/pack_documents.h"

namespace kelvoran {

ConvertResult ConvertJwsFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options) {
  auto doc = std::make_unique<TJwsDocument>();
  ConversionSteps steps;
  // The callbacks capture doc by reference, so it is cleared only after RunConversion returns.
  steps.Read = [&](ByteView data) { return ParseJwsFile(data, *doc); };
  steps.Pack = [&](LayerPacker& packer) { PackJwsDocument(*doc, packer); };
  steps.Write = [&](ByteString& out) { return SerializeJwsFile(*doc, doc->Header.Version, out); };
  ConvertResult result = RunConversion(source, output, status, steps,
                                       options.Fs ? *options.Fs : SystemFileSystem());
  ClearJwsDocument(*doc);
  return result;
}

}  // namespace kelvoran
