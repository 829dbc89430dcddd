// Whole JWC file reader.
#include <memory>

#include "formats/jwc/jwc_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

// Passes the bytes to the JWC parser and ignores its result, since rejection is fine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwcDocument>();
  ParseJwcFile(fuzz::Input(data, size), *doc);
  return 0;
}
