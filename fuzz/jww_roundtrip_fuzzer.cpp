// Read, pack and write a JWW file in memory, as a conversion does; whatever the writer
// produces must read back with the same objects and the images it stored.
#include <algorithm>
#include <memory>

#include "conversion/bound_image_files.h"
#include "formats/jww/jww_file.h"
#include "fuzz_support.h"
#include "packing/pack_documents.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzz::PrivateImageFolder();
  FileSystem& fs = SystemFileSystem();
  auto doc = std::make_unique<TJwwDocument>();
  if (!ParseJwwFile(fuzz::Input(data, size), *doc) || !UnpackBindImages(*doc, folder, fs, nullptr))
    return 0;
  LayerPacker packer;
  PackJwwDocument(*doc, packer);
  ByteString out;
  bool written = ReloadBindImages(*doc, folder, fs, nullptr) &&
                 SerializeJwwFile(*doc, doc->Header.Version, out);
  DeleteTempImages(*doc, folder, fs);
  if (!written) return 0;

  auto again = std::make_unique<TJwwDocument>();
  fuzz::Require(ParseJwwFile(out, *again), "written JWW file does not read back");
  fuzz::Require(fuzz::SameObjectCounts(doc->Drawing, again->Drawing), "JWW objects lost in writing");
  if (doc->Header.Version >= 700) {
    auto stored = std::count_if(doc->BindImages.begin(), doc->BindImages.end(),
                                [](const TBindImageType& image) { return image.Used; });
    fuzz::Require(static_cast<size_t>(stored) == again->BindImages.size(), "JWW images lost in writing");
  }
  return 0;
}
