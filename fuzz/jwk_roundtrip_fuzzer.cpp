// Read, pack and write a JWK file in memory, as a conversion does; whatever the writer
// produces must read back with the same records and texts.
#include <memory>
#include <vector>

#include "formats/jwk/jwk_file.h"
#include "fuzz_support.h"
#include "packing/pack_documents.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwkDocument>();
  if (!ParseJwkFile(fuzz::Input(data, size), *doc)) return 0;
  LayerPacker packer;
  PackJwkDocument(*doc, packer);
  ByteString out;
  if (!SerializeJwkFile(*doc, out)) return 0;

  auto again = std::make_unique<TJwkDocument>();
  fuzz::Require(ParseJwkFile(out, *again), "written JWK file does not read back");
  fuzz::Require(doc->SenList == again->SenList && doc->TenList == again->TenList &&
                    doc->EnkoList == again->EnkoList &&
                    doc->MojiList.size() == again->MojiList.size(),
                "JWK records lost in writing");
  // The writer drops the temporary-folder marker from image references, in the output only.
  std::vector<ByteString> written = TextsForOutput(doc->MojiList);
  for (size_t i = 0; i < doc->MojiList.size(); ++i)
    fuzz::Require(written[i] == again->MojiList[i].Text, "JWK text changed in writing");
  return 0;
}
