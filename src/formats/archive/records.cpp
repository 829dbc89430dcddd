/*
 * Builds an owner's entity lists: each overload fixes the list and kind for its record type, and
 * one shared helper stores the record and its Order entry together, so the two stay in step.
 */
#include "formats/archive/records.h"

#include <utility>

namespace kelvoran {

namespace {

// T is deduced from both list and record, so passing an lvalue record does not compile; callers
// must move.
template <typename T>
void Append(TEntityLists& lists, std::vector<T>& list, EntityKind kind, T&& record) {
  list.push_back(std::move(record));
  // The index is taken after the push: the third line gets {KindLine, 2}.
  lists.Order.push_back({kind, static_cast<int32_t>(list.size() - 1)});
}

}  // namespace

void AppendEntity(TEntityLists& l, TEntSen r) { Append(l, l.Lines, KindLine, std::move(r)); }
void AppendEntity(TEntityLists& l, TEntEnko r) { Append(l, l.Arcs, KindArc, std::move(r)); }
void AppendEntity(TEntityLists& l, TEntTen r) { Append(l, l.Points, KindPoint, std::move(r)); }
void AppendEntity(TEntityLists& l, TEntMoji r) { Append(l, l.Texts, KindText, std::move(r)); }
void AppendEntity(TEntityLists& l, TEntSunpo r) {
  Append(l, l.Dimensions, KindDimension, std::move(r));
}
void AppendEntity(TEntityLists& l, TEntSolid r) { Append(l, l.Solids, KindSolid, std::move(r)); }
void AppendEntity(TEntityLists& l, TEntBlock r) { Append(l, l.Blocks, KindBlock, std::move(r)); }

// Version goes back to 0 as well.
void ClearDrawing(TDrawing& drawing) { drawing = TDrawing{}; }

}  // namespace kelvoran
