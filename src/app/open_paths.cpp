/*
 * Sorts start-up paths into one folder to list, names to select in it, and leftovers; the first
 * path that exists fixes the folder for the rest.
 */
#include "app/open_paths.h"

#include <algorithm>

#include "app/app_paths.h"
#include "util/file_io.h"

namespace kelvoran {

OpenRequest PlanOpen(const std::vector<std::string>& paths, FileSystem& fs) {
  OpenRequest request;
  for (const std::string& path : paths) {
    FileInfo info;
    if (path.empty() || !fs.Info(path, Links::Follow, info) || (!info.IsFolder() && !info.IsFile())) {
      request.Missing.push_back(path);
      continue;
    }
    const std::string folder = info.IsFolder() ? WithSeparator(path) : FolderOf(path);
    if (request.Folder.empty()) request.Folder = folder;
    if (folder != request.Folder) {
      request.Elsewhere.push_back(path);
      continue;
    }
    const std::string name = NameOf(path);
    // A folder adds no name and a repeated file adds none twice: "/d/a", "/d", "/d/a" give one
    // name, "a".
    if (info.IsFile() && std::find(request.Names.begin(), request.Names.end(), name) == request.Names.end())
      request.Names.push_back(name);
  }
  return request;
}

}  // namespace kelvoran
