#pragma once

// What the two conversions of a format, the streaming one of its row and the one through
// its document, take alike from what they hold between the walks: the document, or the
// head that the streaming walks keep of it. The head of each format is its document's
// own type (the header of a DOS symbol alone), so the same step serves both.

#include <cstdint>
#include <string>

#include "conversion/cause.h"
#include "conversion/format_table.h"
#include "formats/jwc/jwc_document.h"
#include "formats/jwk/jwk_document.h"
#include "formats/jws/jws_document.h"
#include "formats/jww/jww_document.h"

namespace kelvoran {

int32_t VersionOf(const TJwwDocument& doc);
int32_t VersionOf(const TJwsDocument& doc);
// The DOS formats have none.
inline int32_t VersionOf(const TJwcDocument&) { return 0; }
inline int32_t VersionOf(const TJwkDocument&) { return 0; }
inline int32_t VersionOf(const jwk::THeader&) { return 0; }

void NamesOf(const TJwwDocument& doc, TableNames& names);
void NamesOf(const TJwcDocument& doc, TableNames& names);
inline void NamesOf(const TJwsDocument&, TableNames&) {}  // a symbol keeps only the group scales
inline void NamesOf(const TJwkDocument&, TableNames&) {}  // a DOS symbol has no tables
inline void NamesOf(const jwk::THeader&, TableNames&) {}

// The image steps of StreamConversion on a JWW drawing's images; null, for the formats
// that bind none, passes every step.
bool UnpackImages(TJwwDocument* jww, ImageScratch& scratch, std::string* reason, Cause* why);
bool ReloadImages(TJwwDocument* jww, ImageScratch& scratch, std::string* reason, Cause* why);
void DeleteImages(const TJwwDocument* jww, ImageScratch& scratch);

// The JWW drawing among what a conversion holds, for the image steps.
inline TJwwDocument* BoundImagesOf(TJwwDocument& jww) { return &jww; }
template <class Other>
TJwwDocument* BoundImagesOf(Other&) {
  return nullptr;
}

}  // namespace kelvoran
