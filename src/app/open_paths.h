#pragma once

#include <string>
#include <vector>

#include "util/file_system.h"

namespace kelvoran {

// What the window does with the files and folders it is started with (the desktop's "open
// with", a drawing dropped on the program's icon, a terminal). The list shows one folder,
// so the first path that exists decides it: a folder is listed as it is, a file is listed
// in its folder. Later files in that folder are selected with it; paths in other folders
// are left out, as the list could not show them beside the first.
struct OpenRequest {
  std::string Folder;              // ends with a separator; empty when no path exists
  std::vector<std::string> Names;  // the files to select, in the order given
  std::vector<std::string> Missing;    // paths that are neither a file nor a folder
  std::vector<std::string> Elsewhere;  // existing paths outside Folder
};

// paths are absolute.
OpenRequest PlanOpen(const std::vector<std::string>& paths, FileSystem& fs);

}  // namespace kelvoran
