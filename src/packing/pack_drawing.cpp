#include "packing/pack_drawing.h"

#include "packing/conversion.h"

namespace kelvoran {

void PackDrawingLayers(TDrawing& drawing, LayerPacker& packer) {
  PackReferences(packer, [&](auto&& f) { ForEachLayerReference(drawing, f); });
}

// Targets are never above their sources, so moving in ascending order never overwrites a
// row that has yet to move.
void MoveJwwLayerTables(TDrawing& drawing, const LayerPacker& packer) {
  for (int g = 0; g < 16; ++g) {
    int n = packer.GroupUsage[g].NewIndex;
    if (n < 0 || n == g) continue;
    drawing.LayerGroups[n] = drawing.LayerGroups[g];  // WriteLayer keeps its layer number
    drawing.LayerGroups[g] = TLayerGroup{2, 0, 1.0, 0, {}};
  }
  for (int i = 0; i < 256; ++i) {
    int n = packer.LayerUsage[i].NewIndex;
    if (n < 0 || n == i) continue;
    drawing.Layers[n] = drawing.Layers[i];
    drawing.Layers[i] = TLayer{2, 0, {}};
  }
}

void MoveJwsGroupScales(TDrawing& drawing, const LayerPacker& packer) {
  for (int g = 0; g < 16; ++g) {
    int n = packer.GroupUsage[g].NewIndex;
    if (n < 0 || n == g) continue;
    drawing.LayerGroups[n].Scale = drawing.LayerGroups[g].Scale;
    drawing.LayerGroups[g].Scale = 1.0;
  }
}

}  // namespace kelvoran
