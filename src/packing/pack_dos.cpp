#include <algorithm>

#include "formats/jwc/jwc_document.h"
#include "formats/jwk/jwk_document.h"
#include "packing/pack_documents.h"
#include "packing/pack_references.h"

namespace kelvoran {

// The rows of the point-slot table in use, the only ones whose layer bytes count.
size_t UsedTenSlots(const TJwcDocument& doc) {
  return static_cast<size_t>(std::clamp<int32_t>(doc.Header.TenSlotCount(), 0, kTenSlotRows));
}

namespace {

// Layer references of a DOS drawing, each a combined group * 16 + layer byte. Only the
// used rows of the point-slot table carry entities.
template <typename F>
void ForEachJwcLayerByte(TJwcDocument& doc, F&& f) {
  for (auto& r : doc.SenList) f(r.LayerByte);
  for (auto& r : doc.EnkoList) f(r.LayerByte);
  for (auto& r : doc.TenList) f(r.LayerByte);
  for (size_t i = 0; i < UsedTenSlots(doc); ++i) f(doc.TenSlots[i].LayerByte);
  for (auto& r : doc.MojiList) f(r.LayerByte);
}

template <typename F>
void ForEachJwkLayerByte(TJwkDocument& doc, F&& f) {
  for (auto& r : doc.SenList) f(r.LayerByte);
  for (auto& r : doc.EnkoList) f(r.LayerByte);
  for (auto& r : doc.TenList) f(r.LayerByte);
  for (auto& r : doc.MojiList) f(r.LayerByte);
}

}  // namespace

// Targets are never above their sources, so ascending moves never overwrite a row that
// has yet to move.
void MoveJwcTables(TJwcDocument& doc, const LayerPacker& packer) {
  for (int g = 0; g < 16; ++g) {
    int n = packer.GroupUsage[g].NewIndex;
    if (n < 0 || n == g) continue;
    TLayerGroup2& from = doc.Groups[g];
    TLayerGroup2& to = doc.Groups[n];
    to.Scale = from.Scale;
    to.Status1 = from.Status1;
    to.Status2 = from.Status2;
    // The group's current layer keeps its layer part and takes the new group part.
    to.WriteLayer = static_cast<uint8_t>(from.WriteLayer % 16 + n * 16);
    to.Name = from.Name;
    from.Scale = 1.0f;
    from.Status1 = 1;
    from.Status2 = 1;
    from.WriteLayer = static_cast<uint8_t>(g * 16);
    from.Name.clear();
  }
  for (int i = 0; i < 256; ++i) {
    int n = packer.LayerUsage[i].NewIndex;
    if (n < 0 || n == i) continue;
    doc.Layers[n].Status1 = doc.Layers[i].Status1;
    doc.Layers[n].Status2 = doc.Layers[i].Status2;
    doc.Layers[n].Name = doc.Layers[i].Name;
    doc.Layers[i].Status1 = 1;
    doc.Layers[i].Status2 = 1;
    doc.Layers[i].Name.clear();
  }
  // Unlike a JWW drawing, the current layer follows in both its group and layer part.
  int32_t c = doc.Header.CurrentLayer();
  if (c >= 0 && c <= 255 && packer.LayerUsage[c].NewIndex >= 0)
    doc.Header.SetCurrentLayer(packer.LayerUsage[c].NewIndex);
}

void PackJwcDocument(TJwcDocument& doc, LayerPacker& packer) {
  PackReferences(packer, [&](auto&& f) { ForEachJwcLayerByte(doc, f); });
  MoveJwcTables(doc, packer);
}

void PackJwkDocument(TJwkDocument& doc, LayerPacker& packer) {
  PackReferences(packer, [&](auto&& f) { ForEachJwkLayerByte(doc, f); });
}

}  // namespace kelvoran
