#include <memory>

#include "formats/jww/jww_file.h"
#include "conversion/conversion.h"
#include "packing/pack_documents.h"

namespace kelvoran {

ConvertResult ConvertJwwFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options) {
  auto doc = std::make_unique<TJwwDocument>();
  BindImageOptions images = options.Images;
  if (!images.Fs) images.Fs = options.Fs;  // the images' files take the same road
  ConversionSteps steps;
  steps.Read = [&](ByteView data) { return ParseJwwFile(data, *doc, images); };
  steps.Pack = [&](LayerPacker& packer) { PackJwwDocument(*doc, packer); };
  steps.Write = [&](ByteString& out) {
    return SerializeJwwFile(*doc, doc->Header.Version, images, out);
  };
  steps.AfterWrite = [&] { DeleteTempImages(*doc, images); };
  ConvertResult result = RunConversion(source, output, status, steps,
                                       options.Fs ? *options.Fs : SystemFileSystem());
  ClearBindImages(*doc);
  ClearJwwDocument(*doc);
  return result;
}

}  // namespace kelvoran
