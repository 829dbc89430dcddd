// Whole JWS file reader.
#include <memory>

#include "formats/jws/jws_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

// Passes the bytes to the JWS parser and ignores its result, since rejection is fine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwsDocument>();
  ParseJwsFile(fuzz::Input(data, size), *doc);
  return 0;
}
