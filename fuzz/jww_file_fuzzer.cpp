// Whole JWW file reader; bound images are unpacked into a private folder and removed.
#include <memory>

#include "formats/jww/jww_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BindImageOptions images = fuzz::UnpackIntoPrivateFolder();
  auto doc = std::make_unique<TJwwDocument>();
  ParseJwwFile(fuzz::Input(data, size), *doc, images);
  DeleteTempImages(*doc, images);
  return 0;
}
