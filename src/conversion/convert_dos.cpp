/*
 * Converts JWC and JWK drawings by plugging each format's parse, pack and serialise functions into
 * RunConversion. The steps share one heap document, which Read fills, Pack changes and Write turns
 * back into bytes.
 */
#include <memory>

#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "conversion/conversion.h"
#include "packing/pack_documents.h"

namespace kelvoran {

ConvertResult ConvertJwcFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options) {
  auto doc = std::make_unique<TJwcDocument>();
  ConversionSteps steps;
  // The view lies in the buffer that RunConversion clears after this step and hands to Write, so
  // the document must not keep pointers into it.
  steps.Read = [&](ByteView data) { return ParseJwcFile(data, *doc); };
  steps.Pack = [&](LayerPacker& packer) { PackJwcDocument(*doc, packer); };
  steps.Write = [&](ByteString& out) { return SerializeJwcFile(*doc, out); };
  ConvertResult result = RunConversion(source, output, status, steps,
                                       options.Fs ? *options.Fs : SystemFileSystem());
  ClearJwcDocument(*doc);
  return result;
}

ConvertResult ConvertJwkFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options) {
  auto doc = std::make_unique<TJwkDocument>();
  // AfterWrite stays empty, which RunConversion checks before calling it.
  ConversionSteps steps;
  steps.Read = [&](ByteView data) { return ParseJwkFile(data, *doc); };
  steps.Pack = [&](LayerPacker& packer) { PackJwkDocument(*doc, packer); };
  steps.Write = [&](ByteString& out) { return SerializeJwkFile(*doc, out); };
  ConvertResult result = RunConversion(source, output, status, steps,
                                       options.Fs ? *options.Fs : SystemFileSystem());
  // Failures come back as a result, so this runs after them too; an exception skips it and leaves
  // the document to its unique_ptr.
  ClearJwkDocument(*doc);
  return result;
}

}  // namespace kelvoran
