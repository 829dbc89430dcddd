// Whole JWK file reader. A file that reads as a whole must give the file list the
// same memo.
#include <memory>

#include "formats/jwk/jwk_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwkDocument>();
  if (!ParseJwkFile(fuzz::Input(data, size), *doc)) return 0;
  auto memo = std::make_unique<TJwkDocument>();
  fuzz::Require(ParseJwkMemo(fuzz::Input(data, size), *memo), "JWK file reads but its memo does not");
  fuzz::Require(memo->Header.Memo1 == doc->Header.Memo1 && memo->Header.Memo2 == doc->Header.Memo2,
                "JWK memo reader and file reader disagree");
  return 0;
}
