/*
 * Packs listed paths into shared character blocks with a small entry each, and rebuilds a full
 * record on request. The index an item gets in Add also keys the side tables that At consults.
 */
#include "cli/source_list.h"

#include <algorithm>
#include <cstring>

namespace kelvoran::cli {

void SourceList::Add(BatchItem&& item) {
  const size_t index = entries_.size();
  const std::string& path = item.Source;
  // A path lies whole in one block, so one that doesn't fit the room left starts a new block,
  // sized to the path if that is longer than kBlockBytes.
  if (path.size() > block_room_) {
    const size_t size = std::max(kBlockBytes, path.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    block_room_ = size;
    block_used_ = 0;
  }
  std::memcpy(blocks_.back().get() + block_used_, path.data(), path.size());
  Entry e{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block_used_),
          static_cast<uint32_t>(path.size()), 0};
  block_used_ += path.size();
  block_room_ -= path.size();
  const std::string& rel = item.Relative;
  // For "in/sub/a.jww" with "sub/a.jww" only the length 9 is kept, and At cuts from 12 - 9 = 3.
  if (rel.size() <= path.size() && path.compare(path.size() - rel.size(), rel.size(), rel) == 0)
    e.RelativeLength = static_cast<uint32_t>(rel.size());
  else
    relatives_.emplace(index, std::move(item.Relative));
  entries_.push_back(e);
  if (!item.Error.empty()) errors_.emplace(index, std::move(item.Error));
  if (item.Repeat) repeats_.insert(index);
}

// The view stays valid across later Adds: growing blocks_ moves the pointers, not the characters.
std::string_view SourceList::SourceAt(size_t i) const {
  const Entry& e = entries_[i];
  return std::string_view(blocks_[e.Block].get() + e.Offset, e.Length);
}

BatchSource SourceList::At(size_t i) const {
  BatchSource s;
  std::string_view path = SourceAt(i);
  s.Source.assign(path);
  if (auto odd = relatives_.find(i); odd != relatives_.end()) s.Relative = odd->second;
  else s.Relative.assign(path.substr(path.size() - entries_[i].RelativeLength));
  if (auto error = errors_.find(i); error != errors_.end()) s.Error = error->second;
  s.Repeat = repeats_.count(i) != 0;
  return s;
}

}  // namespace kelvoran::cli
