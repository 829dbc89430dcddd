// JWW memo reader: the header through its option block, from the first bytes of a file.
#include <memory>

#include "formats/jww/jww_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwwDocument>();
  ParseJwwMemo(fuzz::Input(data, size), *doc);
  return 0;
}
