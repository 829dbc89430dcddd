#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/file_system.h"

namespace kelvoran::cli {

struct BatchItem {
  std::string Source;    // path as found
  std::string Relative;  // place under the output folder ("a.jww", "sub/a.jww")
  std::string Error;     // set when the PATH itself could not be used
  bool Repeat = false;   // a folder named before: nothing in it is listed again
};

// Expands the PATH arguments: a file stands for itself; a folder for the regular, non-hidden
// files directly inside it, or with recursive for those of its whole tree (hidden folders and
// links to folders are not entered, nor the folder output_dir names, so a run never takes
// its own outputs for sources). Each argument's files come sorted by path, byte-wise.
// Nothing found is dropped silently: an entry that cannot be examined, a folder that cannot
// be read and a file whose path is too long to be opened by name become items with an Error.
// A folder named again (by any spelling) is one Repeat item, and is not walked again.
// Items are handed to found one by one, so a tree of a million files is never held whole.
// With relative_to, a path below that folder keeps its place relative to it, file or
// folder, as if relative_to had been walked (PlaceBelow); a path not below it, or spelt with
// . or .., is an item with an Error, and nothing is looked up for it.
void WalkBatch(const std::vector<std::string>& paths, bool recursive, const std::string& output_dir,
               const std::function<void(BatchItem&&)>& found, FileSystem& fs,
               const std::string& relative_to = "");

// The same, gathered.
std::vector<BatchItem> CollectBatch(const std::vector<std::string>& paths, bool recursive,
                                    const std::string& output_dir, FileSystem& fs,
                                    const std::string& relative_to = "");

}  // namespace kelvoran::cli
