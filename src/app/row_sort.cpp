/*
 * Works out the order an in-place selection sort would give, without its quadratic scan.
 * SelectionSortOrder turns the keys into integer ranks, loads them into FirstMinimumTree and
 * replays the swaps from the top, asking the tree for each row's partner. Every swap must reach
 * both the order and the tree, or later queries would see rows that have moved.
 */
#include "app/row_sort.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kelvoran {

namespace {

// Minimum of (rank, position) over ranges of positions; ties go to the lower position,
// which is the first row a top-down scan would meet.
class FirstMinimumTree {
 public:
  explicit FirstMinimumTree(const std::vector<size_t>& ranks) {
    while (leaves_ < ranks.size()) leaves_ *= 2;
    rank_.assign(leaves_, kNone);
    std::copy(ranks.begin(), ranks.end(), rank_.begin());
    best_.assign(2 * leaves_, 0);
    for (size_t p = 0; p < leaves_; ++p) best_[leaves_ + p] = p;
    for (size_t node = leaves_ - 1; node >= 1; --node) Pull(node);
  }

  // The leaf in best_ keeps its own position for good, so only its ancestors, from the parent up
  // to node 1, are worked out again.
  void Set(size_t position, size_t rank) {
    rank_[position] = rank;
    for (size_t node = (leaves_ + position) / 2; node >= 1; node /= 2) Pull(node);
  }

  size_t Rank(size_t position) const { return rank_[position]; }

  // Position of the first minimum in [from, to).
  size_t Query(size_t from, size_t to) const {
    // A valid position to start from, so the range must not be empty.
    size_t found = from;
    for (size_t lo = from + leaves_, hi = to + leaves_; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) found = Better(found, best_[lo++]);
      if (hi & 1) found = Better(found, best_[--hi]);
    }
    return found;
  }

 private:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();

  size_t Better(size_t a, size_t b) const {
    if (rank_[a] != rank_[b]) return rank_[a] < rank_[b] ? a : b;
    return std::min(a, b);
  }
  void Pull(size_t node) { best_[node] = Better(best_[2 * node], best_[2 * node + 1]); }

  size_t leaves_ = 1;
  std::vector<size_t> rank_;
  std::vector<size_t> best_;
};

}  // namespace

std::vector<size_t> SelectionSortOrder(const std::vector<std::string>& keys, bool descending) {
  const size_t n = keys.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (n < 2) return order;

  // Dense ranks, so the selection compares numbers; descending turns them around.
  std::vector<size_t> by_key(order);
  std::sort(by_key.begin(), by_key.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<size_t> rank(n);
  size_t current = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && keys[by_key[i]] != keys[by_key[i - 1]]) ++current;
    rank[by_key[i]] = current;
  }
  if (descending)
    for (size_t& r : rank) r = current - r;

  FirstMinimumTree tree(rank);
  for (size_t r = 0; r + 1 < n; ++r) {
    size_t best = tree.Query(r + 1, n);
    if (tree.Rank(best) < tree.Rank(r)) {
      std::swap(order[r], order[best]);
      // Position r keeps its old rank, since later queries start beyond it. Keys b, b, a have
      // ranks 1, 1, 0: rows 0 and 2 swap, and the result is 2, 1, 0.
      tree.Set(best, tree.Rank(r));
    }
  }
  return order;
}

}  // namespace kelvoran
