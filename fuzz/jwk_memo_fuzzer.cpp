// JWK memo reader: the two header lines.
#include <memory>

#include "formats/jwk/jwk_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwkDocument>();
  ParseJwkMemo(fuzz::Input(data, size), *doc);
  return 0;
}
