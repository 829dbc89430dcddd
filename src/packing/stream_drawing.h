#pragma once

#include <cstddef>
#include <string>

#include "formats/jws/jws_document.h"
#include "formats/jww/jww_document.h"
#include "packing/layer_packer.h"
#include "util/byte_string.h"
#include "util/byte_writer.h"

namespace kelvoran {

// Packing a JWW drawing or a JWS symbol without building its document. The map depends
// only on which layers are used, so a first walk over the source counts the layer
// references and keeps no record; a second walk reads each record again, remaps it and
// writes it at once. Both walks measure the records in the layout of the document reader's
// own record readers, failing where they fail, and the second writes with its writer, so
// the output is the document path's byte for byte: a record the writer would give back as
// it was read (in a file this program or the drawing program wrote, nearly every one) is
// copied and the layer pairs in the copy remapped; any other is decoded and written field
// by field.
// The source must be the same bytes for both walks; the second counts what it remaps, so
// that a source another program rewrote in between is found out rather than written.

// What a streaming conversion keeps of a JWW file between its walks: the header with the
// layer tables, the bound images with their bytes and the texts that place images (so
// that the images they name are stored back), and where the object archive begins.
struct TJwwStream {
  TJwwDocument Head;
  size_t ArchiveStart = 0;
};

struct TJwsStream {
  TJwsDocument Head;
  size_t ArchiveStart = 0;
};

// The first walk: reads the file with the failures and reasons of ParseJwwFile, counts
// every layer reference into packer and builds its map. The tables are not moved yet.
bool PlanJwwStream(ByteView source, TJwwStream& stream, LayerPacker& packer,
                   std::string* reason = nullptr);
// The second walk: moves the tables and writes the packed file, as the document path
// writes it with the version read, to out (which may pass it on in chunks as it fills).
// Every reference it remaps is counted into remapped by its old numbers, as the first walk
// counted it, so that the caller can tell a source that changed between the walks.
bool WriteJwwStream(ByteView source, TJwwStream& stream, const LayerPacker& packer,
                    ByteWriter& out, LayerPacker& remapped, std::string* reason = nullptr);

bool PlanJwsStream(ByteView source, TJwsStream& stream, LayerPacker& packer,
                   std::string* reason = nullptr);
bool WriteJwsStream(ByteView source, TJwsStream& stream, const LayerPacker& packer,
                    ByteWriter& out, LayerPacker& remapped, std::string* reason = nullptr);

}  // namespace kelvoran
