#pragma once

#include <string>
#include <vector>

namespace kelvoran {

// The order a header click gives the file list. The list sorts by selection: for each row
// from the top, the first row below it whose key is strictly smaller (strictly larger when
// descending) than every other key below and than its own is swapped into place; equal
// keys never displace each other. The swaps make the result unstable in a particular way
// that users see (rows with equal keys come out in a fixed but shuffled order), so it is
// reproduced exactly rather than replaced by a stable sort. Keys compare byte-wise.
//
// Returns the new order as indexes into keys: row i of the sorted list is row result[i]
// of the old one. Runs in O(n log n): keys are ranked once and the "first smallest below"
// query is a segment tree.
std::vector<size_t> SelectionSortOrder(const std::vector<std::string>& keys, bool descending);

}  // namespace kelvoran
