#include "app/folder_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace kelvoran {

namespace {

std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool NameBefore(const std::string& a, const std::string& b) {
  std::string fa = Folded(a), fb = Folded(b);
  return fa != fb ? fa < fb : a < b;
}

bool IsSubfolder(const std::string& folder, const dirent* entry) {
  if (entry->d_name[0] == '.') return false;  // hidden, and "." and ".."
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  // A link to a folder is not followed: it could lead back up and never end.
  struct stat st;
  return ::lstat((folder + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Adds the subfolders of path under node, in name order. Between entries the window gets
// its events and Escape is polled; a press stops the enumeration with what was found.
void AddSubfolders(const std::string& path, int node, FolderTree& tree,
                   const SearchHooks& hooks, bool& interrupted) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return;
  std::vector<std::string> names;
  bool first = true;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!first) {
      hooks.ProcessPendingEvents();
      if (hooks.EscapeHeld()) {
        interrupted = true;
        break;
      }
    }
    first = false;
    if (IsSubfolder(path, entry)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) tree.AddChild(node, name);
}

}  // namespace

int FolderTree::AddRoot(const std::string& text) {
  nodes_.clear();
  nodes_.push_back({text, -1, {}});
  return 0;
}

int FolderTree::AddChild(int parent, const std::string& text) {
  int id = Count();
  nodes_.push_back({text, parent, {}});
  nodes_[static_cast<size_t>(parent)].Children.push_back(id);
  return id;
}

std::string FolderTree::NodePath(int id) const {
  if (id == 0) return At(0).Text;
  std::string path = At(id).Text + '/';
  for (int up = At(id).Parent; up > 0; up = At(up).Parent) path = At(up).Text + '/' + path;
  return At(0).Text + path;
}

void FolderTree::SortByText() {
  for (Node& node : nodes_)
    std::sort(node.Children.begin(), node.Children.end(),
              [this](int a, int b) { return NameBefore(At(a).Text, At(b).Text); });
}

bool BuildFolderTree(const std::string& search_folder, FolderTree& tree,
                     const SearchHooks& hooks) {
  bool interrupted = false;
  int root = tree.AddRoot(search_folder);
  AddSubfolders(search_folder, root, tree, hooks, interrupted);
  // Depth-first: a folder's subfolders are visited right after it, in name order.
  std::vector<int> pending(tree.At(root).Children.rbegin(), tree.At(root).Children.rend());
  while (!pending.empty()) {
    if (hooks.EscapeHeld()) interrupted = true;
    if (interrupted) break;
    int node = pending.back();
    pending.pop_back();
    AddSubfolders(tree.NodePath(node), node, tree, hooks, interrupted);
    const std::vector<int>& children = tree.At(node).Children;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  tree.SortByText();
  return interrupted;
}

}  // namespace kelvoran
