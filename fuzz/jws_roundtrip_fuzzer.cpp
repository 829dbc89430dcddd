// Read, pack and write a JWS file in memory, as a conversion does; whatever the writer
// produces must read back with the same objects.
#include <memory>

#include "formats/jws/jws_file.h"
#include "fuzz_support.h"
#include "packing/pack_documents.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwsDocument>();
  if (!ParseJwsFile(fuzz::Input(data, size), *doc)) return 0;
  LayerPacker packer;
  PackJwsDocument(*doc, packer);
  ByteString out;
  if (!SerializeJwsFile(*doc, doc->Header.Version, out)) return 0;

  auto again = std::make_unique<TJwsDocument>();
  fuzz::Require(ParseJwsFile(out, *again), "written JWS file does not read back");
  fuzz::Require(fuzz::SameObjectCounts(doc->Drawing, again->Drawing), "JWS objects lost in writing");
  return 0;
}
