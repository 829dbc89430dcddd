#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/file_walk.h"
#include "conversion/batch_engine.h"
#include "conversion/batch_plan.h"

namespace kelvoran::cli {

// The files a batch lists, packed: a million listed files take their paths' bytes and
// 16 more each, not a few hundred bytes of strings and vectors. A file's place under the
// output folder is the end of its path and is not stored again; errors and repeats are
// rare and kept aside.
class SourceList : public BatchSources {
 public:
  void Add(BatchItem&& item);
  size_t Size() const override { return entries_.size(); }
  std::string_view SourceAt(size_t i) const;
  BatchSource At(size_t i) const override;

 private:
  struct Entry {
    uint32_t Block, Offset, Length, RelativeLength;
  };
  static constexpr size_t kBlockBytes = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_room_ = 0;  // bytes left in the last block
  size_t block_used_ = 0;
  std::deque<Entry> entries_;
  std::unordered_map<size_t, std::string> errors_;
  std::unordered_map<size_t, std::string> relatives_;  // where it is not the path's end
  std::unordered_set<size_t> repeats_;
};

}  // namespace kelvoran::cli
