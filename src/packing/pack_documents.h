#pragma once

#include <cstddef>

#include "packing/layer_packer.h"

namespace kelvoran {

struct TJwwDocument;
struct TJwsDocument;
struct TJwcDocument;
struct TJwkDocument;

// Packs one loaded document in place: counts and rewrites its layer references, moves its
// layer tables and fixes its current layer group or layer. The packer holds the map after.
void PackJwwDocument(TJwwDocument& doc, LayerPacker& packer);
void PackJwsDocument(TJwsDocument& doc, LayerPacker& packer);
void PackJwcDocument(TJwcDocument& doc, LayerPacker& packer);
void PackJwkDocument(TJwkDocument& doc, LayerPacker& packer);

// The JWW table moves and the current layer group alone, for a packer that already holds
// the map.
void MoveJwwTables(TJwwDocument& doc, const LayerPacker& packer);
// The JWC table moves and current layer; the point-slot rows' layer bytes are references
// and are remapped with the records, not here.
void MoveJwcTables(TJwcDocument& doc, const LayerPacker& packer);
// How many rows of the point-slot table are in use.
size_t UsedTenSlots(const TJwcDocument& doc);

}  // namespace kelvoran
