#include "packing/pack_drawing.h"

#include "formats/jws/jws_document.h"
#include "formats/jww/jww_document.h"
#include "packing/pack_documents.h"
#include "packing/pack_references.h"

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

void PackJwwDocument(TJwwDocument& doc, LayerPacker& packer) {
  PackDrawingLayers(doc.Drawing, packer);
  MoveJwwTables(doc, packer);
}

void MoveJwwTables(TJwwDocument& doc, const LayerPacker& packer) {
  MoveJwwLayerTables(doc.Drawing, packer);
  // The current layer group follows its group; a group without entities keeps its number.
  int32_t c = doc.Header.WriteLayerGroup;
  if (c >= 0 && c <= 15 && packer.GroupUsage[c].NewIndex >= 0)
    doc.Header.WriteLayerGroup = packer.GroupUsage[c].NewIndex;
}

void PackJwsDocument(TJwsDocument& doc, LayerPacker& packer) {
  PackDrawingLayers(doc.Drawing, packer);
  MoveJwsGroupScales(doc.Drawing, packer);
}

}  // namespace kelvoran
