// Read, pack and write a JWC file in memory, as a conversion does; whatever the writer
// produces must read back with the same records and texts.
#include <memory>
#include <vector>

#include "formats/jwc/jwc_file.h"
#include "fuzz_support.h"
#include "packing/pack_documents.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwcDocument>();
  if (!ParseJwcFile(fuzz::Input(data, size), *doc)) return 0;
  LayerPacker packer;
  PackJwcDocument(*doc, packer);
  ByteString out;
  if (!SerializeJwcFile(*doc, out)) return 0;

  auto again = std::make_unique<TJwcDocument>();
  fuzz::Require(ParseJwcFile(out, *again), "written JWC file does not read back");
  fuzz::Require(doc->SenList == again->SenList && doc->TenList == again->TenList &&
                    doc->EnkoList == again->EnkoList &&
                    doc->MojiList.size() == again->MojiList.size(),
                "JWC records lost in writing");
  // The writer drops the temporary-folder marker from image references, in the output only.
  std::vector<ByteString> written = TextsForOutput(doc->MojiList);
  for (size_t i = 0; i < doc->MojiList.size(); ++i)
    fuzz::Require(written[i] == again->MojiList[i].Text, "JWC text changed in writing");
  return 0;
}
