#pragma once

#include "formats/archive/records.h"
#include "packing/layer_packer.h"

namespace kelvoran {

// Packs the entity layers of a JWW or JWS drawing (top level, block definitions and, from
// version 420, the dimension sub-records) and moves the rows of the layer-group and layer
// tables with them. The JWW current layer group is fixed by the caller.
void PackDrawingLayers(TDrawing& drawing, LayerPacker& packer);

// JWW table moves: whole layer-group and layer rows; vacated rows reset.
void MoveJwwLayerTables(TDrawing& drawing, const LayerPacker& packer);
// JWS table moves: a symbol keeps only the group scales.
void MoveJwsGroupScales(TDrawing& drawing, const LayerPacker& packer);

}  // namespace kelvoran
