// The JWK conversion without a document against the one through it.
#include "stream_differential.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireSameConversion(DrawingFormat::Jwk, fuzz::Input(data, size));
  return 0;
}
