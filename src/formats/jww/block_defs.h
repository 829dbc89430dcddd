#pragma once

#include <cstdint>

#include "document/drawing.h"
#include "formats/jww/archive.h"
#include "formats/jww/entity_stream.h"

namespace kelvoran {

// The block-definition list that follows the top-level object list, continuing the same
// ClassTagState.
void VisitBlockDefs(ByteReader& in, int32_t version, ClassTagState& state,
                    ArchiveVisitor& visitor);
void ReadBlockDefs(ByteReader& in, TDrawing& drawing, ClassTagState& state);
void WriteBlockDefs(ByteWriter& out, int32_t version, const TDrawing& drawing,
                    ClassTagState& state, StreamFlavour flavour);

}  // namespace kelvoran
