#pragma once

#include <cstdint>

#include "document/drawing.h"
#include "formats/jww/archive.h"

namespace kelvoran {

// Which container writes the stream: JWS rewrites "^@BM%temp%" image references in the
// Text of text objects to "^@BM"; JWW keeps them and stores the images instead.
enum class StreamFlavour { Jww, Jws };

void ReadTopLevelList(ByteReader& in, TDrawing& drawing, ClassTagState& state);
void ReadObjects(ByteReader& in, int32_t version, ClassTagState& state, TEntityLists& lists,
                 uint32_t n);

void WriteTopLevelList(ByteWriter& out, int32_t version, const TDrawing& drawing,
                       ClassTagState& state, StreamFlavour flavour);
void WriteObjects(ByteWriter& out, int32_t version, ClassTagState& state,
                  const TEntityLists& lists, StreamFlavour flavour);

// The object count a list is written with: the length of its Order. Throws OutputError
// when that does not fit the 32-bit count.
uint32_t ObjectCountOf(const TEntityLists& lists);

}  // namespace kelvoran
