#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/jwc/jwc_file.h"
#include "formats/jwk/jwk_file.h"
#include "formats/jws/jws_file.h"
#include "formats/jww/jww_file.h"
#include "conversion/format_table.h"
#include "util/byte_string.h"

namespace kelvoran::gen {

// Builds drawings with a mix of entities like that of real floor plans: mostly lines, some
// arcs, texts and dimensions, a few points, solids and block inserts, with block
// definitions, on layers scattered over several groups so that packing has work to do.
// The same entity count and seed always give the same drawing.

// Top-level entity count of a drawing, not counting the entities of block definitions.
void BuildJwwDocument(size_t entities, uint64_t seed, int32_t version, TJwwDocument& doc);
void BuildJwsDocument(size_t entities, uint64_t seed, TJwsDocument& doc);
void BuildJwcDocument(size_t entities, uint64_t seed, TJwcDocument& doc);
void BuildJwkDocument(size_t entities, uint64_t seed, TJwkDocument& doc);

// The file bytes of a drawing with the given entity count; false when the writer refused.
bool SerializeGenerated(DrawingFormat format, size_t entities, uint64_t seed,
                        int32_t jww_version, ByteString& out);

// The file bytes of a drawing of about target_bytes (within a few per cent; a format's
// empty file is the least it can be). The entity count is found from a small trial
// drawing and corrected once.
bool MakeDrawingOfSize(DrawingFormat format, size_t target_bytes, uint64_t seed,
                       int32_t jww_version, ByteString& out);

}  // namespace kelvoran::gen
