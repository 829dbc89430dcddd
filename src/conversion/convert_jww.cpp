#include <memory>

#include "conversion/bound_image_files.h"
#include "conversion/conversion.h"
#include "formats/jww/jww_file.h"
#include "packing/pack_documents.h"

namespace kelvoran {

ConvertResult ConvertJwwFile(const std::string& source, const std::string& output,
                             const StatusSink& status, const ConvertOptions& options) {
  auto doc = std::make_unique<TJwwDocument>();
  FileSystem& fs = options.Fs ? *options.Fs : SystemFileSystem();
  const std::string& image_folder = options.Images.TempImageFolder;
  // The bound images wait as files from the read to the end of the conversion; an image
  // that cannot be unpacked makes the read fail.
  ConversionSteps steps;
  steps.Read = [&](ByteView data) {
    return ParseJwwFile(data, *doc) && UnpackBindImages(*doc, image_folder, fs, nullptr);
  };
  steps.Pack = [&](LayerPacker& packer) { PackJwwDocument(*doc, packer); };
  steps.Write = [&](ByteString& out) {
    return ReloadBindImages(*doc, image_folder, fs, nullptr) &&
           SerializeJwwFile(*doc, doc->Header.Version, out);
  };
  steps.AfterWrite = [&] { DeleteTempImages(*doc, image_folder, fs); };
  ConvertResult result = RunConversion(source, output, status, steps, fs);
  ClearJwwDocument(*doc);
  return result;
}

}  // namespace kelvoran
