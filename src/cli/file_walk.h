#pragma once

#include <string>
#include <vector>

namespace kelvoran::cli {

struct BatchItem {
  std::string Source;    // path as found
  std::string Relative;  // place under the output folder ("a.jww", "sub/a.jww")
  std::string Error;     // set when the PATH itself could not be used
};

// Expands the PATH arguments: a file stands for itself; a folder for the regular, non-hidden
// files directly inside it, or with recursive for those of its whole tree (hidden folders and
// links to folders are not entered). Each argument's files come sorted by path, byte-wise.
std::vector<BatchItem> CollectBatch(const std::vector<std::string>& paths, bool recursive);

}  // namespace kelvoran::cli
