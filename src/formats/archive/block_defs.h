#pragma once

#include <cstdint>

#include "formats/archive/archive.h"
#include "formats/archive/entity_stream.h"
#include "formats/archive/records.h"

namespace kelvoran {

// The block-definition list that follows the top-level object list, continuing the same
// ClassTagState.
void VisitBlockDefs(ByteReader& in, int32_t version, ClassTagState& state,
                    ArchiveVisitor& visitor);
// The same over object bytes (see the walks of entity_stream.h); definitions come decoded.
void VisitBlockDefs(ByteReader& in, int32_t version, ClassTagState& state,
                    std::optional<StreamFlavour> judged_for, ObjectBytesVisitor& visitor);
// The whole archive of a file: the top-level list, then the block definitions, for a
// walk that decodes every object and for one over object bytes that judges none.
inline void VisitArchive(ByteReader& in, int32_t version, ClassTagState& state, ArchiveVisitor& visitor) {
  VisitTopLevelList(in, version, state, visitor);
  VisitBlockDefs(in, version, state, visitor);
}
inline void VisitArchive(ByteReader& in, int32_t version, ClassTagState& state, ObjectBytesVisitor& visitor) {
  VisitTopLevelList(in, version, state, std::nullopt, visitor);
  VisitBlockDefs(in, version, state, std::nullopt, visitor);
}
void ReadBlockDefs(ByteReader& in, TDrawing& drawing, ClassTagState& state);
void WriteBlockDefs(ByteWriter& out, int32_t version, const TDrawing& drawing,
                    ClassTagState& state, StreamFlavour flavour);

}  // namespace kelvoran
