// Whole JWW file reader; bound images are unpacked into a private folder and removed. A
// file that reads as a whole must give the file list the same memo.
#include <memory>

#include "conversion/bound_image_files.h"
#include "formats/jww/jww_file.h"
#include "fuzz_support.h"

using namespace kelvoran;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = std::make_unique<TJwwDocument>();
  bool read = ParseJwwFile(fuzz::Input(data, size), *doc);
  if (read && UnpackBindImages(*doc, fuzz::PrivateImageFolder(), SystemFileSystem(), nullptr))
    DeleteTempImages(*doc, fuzz::PrivateImageFolder(), SystemFileSystem());
  if (!read) return 0;
  auto memo = std::make_unique<TJwwDocument>();
  fuzz::Require(ParseJwwMemo(fuzz::Input(data, size), *memo), "JWW file reads but its memo does not");
  fuzz::Require(memo->Header.Memo == doc->Header.Memo && memo->Header.Version == doc->Header.Version,
                "JWW memo reader and file reader disagree");
  return 0;
}
