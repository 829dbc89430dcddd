#pragma once

#include <string>
#include <vector>

#include "util/scratch_folder.h"

namespace kelvoran::testing {

// The names in a folder, sorted, as the seam lists them.
inline std::vector<std::string> FolderEntries(const std::string& folder) { return FolderNames(folder); }

}  // namespace kelvoran::testing
