#pragma once

#include <string>

#include "formats/dos/dos_records.h"
#include "formats/jwc/jwc_document.h"
#include "formats/jwk/jwk_document.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Packing a JWC drawing or a JWK symbol without holding its records. A first walk counts
// the layer bytes and measures the text area as it will be written; a second reads each
// record again, remaps it and writes it at once, through the document path's readers and
// writers, so the bytes are those of Pack and Serialize. The tables, being small and
// fixed, are held and moved in the head. The source must be the same bytes for both walks;
// the second counts what it remaps, so that a source rewritten in between is found out.

struct TJwcStream {
  TJwcDocument Head;  // header, tables and names; the record lists stay empty
  DosListSizes Sizes;
};

struct TJwkStream {
  jwk::THeader Head;
  DosListSizes Sizes;
};

// The first walk: fails where and as ParseJwcFile fails; leaves the map in packer.
bool PlanJwcStream(ByteView source, TJwcStream& stream, LayerPacker& packer, std::string* reason = nullptr);
// The second walk: moves the tables and writes the packed file to out. Once per plan.
// Every layer byte it remaps is counted into remapped by its old value, as the first walk
// counted it, so that the caller can tell a source that changed between the walks.
bool WriteJwcStream(ByteView source, TJwcStream& stream, const LayerPacker& packer, ByteWriter& out,
                    LayerPacker& remapped, std::string* reason = nullptr);

bool PlanJwkStream(ByteView source, TJwkStream& stream, LayerPacker& packer, std::string* reason = nullptr);
bool WriteJwkStream(ByteView source, TJwkStream& stream, const LayerPacker& packer, ByteWriter& out,
                    LayerPacker& remapped, std::string* reason = nullptr);

}  // namespace kelvoran
