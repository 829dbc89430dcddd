#include "app/folder_tree.h"

#include <algorithm>
#include <memory>

#include "util/file_io.h"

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

struct Subfolder {
  std::string Name;
  bool Link = false;
  FileInfo Info;
};

// Hidden entries, and anything that is not a folder or a link leading to one, are left
// out. A link's target is looked at, never its own entry.
bool IsSubfolder(const std::string& folder, const FolderEntry& entry, Subfolder& found, FileSystem& fs) {
  if (entry.Name[0] == '.') return false;  // hidden
  const std::string path = folder + entry.Name;
  bool link = entry.Type == FolderEntry::Kind::Link;
  if (entry.Type == FolderEntry::Kind::Unknown) {
    FileInfo st;
    if (!fs.Info(path, Links::DoNotFollow, st)) return false;
    link = st.IsLink();
  } else if (entry.Type != FolderEntry::Kind::Folder && !link) {
    return false;
  }
  if (!fs.Info(path, Links::Follow, found.Info) || !found.Info.IsFolder()) return false;
  found.Name = entry.Name;
  found.Link = link;
  return true;
}

bool IsAncestorOrSelf(const FolderTree& tree, int node, const FileInfo& st) {
  for (int up = node; up >= 0; up = tree.At(up).Parent)
    if (tree.At(up).Id == st.Id) return true;
  return false;
}

// Adds the subfolders of path under node, in name order. Between entries the window gets
// its events and Escape is polled; a press stops the enumeration with what was found.
void AddSubfolders(const std::string& path, int node, FolderTree& tree,
                   const SearchHooks& hooks, bool& interrupted, FileSystem& fs) {
  std::vector<FolderEntry> entries;
  ListFolder(path, entries, fs);
  std::vector<Subfolder> found;
  bool first = true;
  for (const FolderEntry& entry : entries) {
    if (!first) {
      hooks.ProcessPendingEvents();
      if (hooks.EscapeHeld()) {
        interrupted = true;
        break;
      }
    }
    first = false;
    Subfolder sub;
    if (IsSubfolder(path, entry, sub, fs)) found.push_back(std::move(sub));
  }
  std::sort(found.begin(), found.end(),
            [](const Subfolder& a, const Subfolder& b) { return a.Name < b.Name; });
  for (const Subfolder& sub : found) {
    const bool loop = IsAncestorOrSelf(tree, node, sub.Info);
    FolderTree::Node& child = tree.At(tree.AddChild(node, sub.Name));
    child.Link = sub.Link;
    child.Loop = loop;
    child.Id = sub.Info.Id;
  }
}

}  // namespace

int FolderTree::AddRoot(const std::string& text) {
  nodes_.clear();
  nodes_.emplace_back().Text = text;
  return 0;
}

int FolderTree::AddChild(int parent, const std::string& text) {
  int id = Count();
  Node& node = nodes_.emplace_back();
  node.Text = text;
  node.Parent = parent;
  nodes_[static_cast<size_t>(parent)].Children.push_back(id);
  return id;
}

std::string FolderTree::NodePath(int id) const {
  const std::string& root = At(0).Text;
  if (id == 0) return root;
  // The root's own separator: below "C:\図面\" the names go on with '\', below a folder
  // spelt "C:/図面/" (a settings file's) with '/'.
  const char separator = !root.empty() && IsPathSeparator(root.back()) ? root.back() : kPathSeparator;
  std::string path = At(id).Text + separator;
  for (int up = At(id).Parent; up > 0; up = At(up).Parent) path = At(up).Text + separator + path;
  return root + path;
}

void FolderTree::SortByText() {
  for (Node& node : nodes_)
    std::sort(node.Children.begin(), node.Children.end(),
              [this](int a, int b) { return NameBefore(At(a).Text, At(b).Text); });
}

bool BuildFolderTree(const std::string& search_folder, FolderTree& tree,
                     const SearchHooks& hooks, FileSystem& fs) {
  bool interrupted = false;
  int root = tree.AddRoot(search_folder);
  if (FileInfo st; fs.Info(search_folder, Links::Follow, st)) tree.At(root).Id = st.Id;
  AddSubfolders(search_folder, root, tree, hooks, interrupted, fs);
  hooks.FoldersFound(tree.Count() - 1);
  // Depth-first: a folder's subfolders are visited right after it, in name order.
  std::vector<int> pending(tree.At(root).Children.rbegin(), tree.At(root).Children.rend());
  while (!pending.empty()) {
    if (hooks.EscapeHeld()) interrupted = true;
    if (interrupted) break;
    int node = pending.back();
    pending.pop_back();
    if (tree.At(node).Loop) continue;
    AddSubfolders(tree.NodePath(node), node, tree, hooks, interrupted, fs);
    hooks.FoldersFound(tree.Count() - 1);
    const std::vector<int>& children = tree.At(node).Children;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  tree.SortByText();
  return interrupted;
}

}  // namespace kelvoran
