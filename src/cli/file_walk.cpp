#include "cli/file_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace kelvoran::cli {

namespace {

void Walk(const std::string& folder, const std::string& relative, bool recursive,
          std::vector<BatchItem>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    out.push_back({folder, relative, "cannot read folder"});
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);  // hidden entries, "." and ".."
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat lst, st;
    if (::lstat(path.c_str(), &lst) != 0) continue;
    if (S_ISDIR(lst.st_mode)) {
      if (recursive) Walk(path, rel, recursive, out);
      continue;
    }
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back({path, rel, ""});
  }
}

}  // namespace

std::vector<BatchItem> CollectBatch(const std::vector<std::string>& paths, bool recursive) {
  std::vector<BatchItem> items;
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      items.push_back({path, "", "no such file or folder"});
    } else if (S_ISDIR(st.st_mode)) {
      std::vector<BatchItem> found;
      Walk(path, "", recursive, found);
      std::stable_sort(found.begin(), found.end(),
                       [](const BatchItem& a, const BatchItem& b) { return a.Source < b.Source; });
      items.insert(items.end(), found.begin(), found.end());
    } else if (S_ISREG(st.st_mode)) {
      size_t slash = path.rfind('/');
      items.push_back({path, slash == std::string::npos ? path : path.substr(slash + 1), ""});
    } else {
      items.push_back({path, "", "not a regular file"});
    }
  }
  return items;
}

}  // namespace kelvoran::cli
