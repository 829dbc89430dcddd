#pragma once

#include "util/file_system.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvoran {

// The folder hierarchy below the search folder, as the tree pane shows it. Node 0 is the
// root; its text is the search folder path itself (ending with a separator: "/home/a/",
// "C:\", "\\server\share\"), every other node's text is one folder name. Texts are
// file-system bytes.
class FolderTree {
 public:
  struct Node {
    std::string Text;
    int Parent = -1;
    std::vector<int> Children;
    bool Link = false;  // reached through a symbolic link
    bool Loop = false;  // the same folder as one of its ancestors: shown, never searched
    FileId Id;  // which folder it is, however it was reached
  };

  void Clear() { nodes_.clear(); }
  int AddRoot(const std::string& text);
  int AddChild(int parent, const std::string& text);
  Node& At(int id) { return nodes_[static_cast<size_t>(id)]; }
  int Count() const { return static_cast<int>(nodes_.size()); }
  const Node& At(int id) const { return nodes_[static_cast<size_t>(id)]; }

  // The folder of a node: the root's text followed by the names down to the node, each
  // with the separator that ends the root's text.
  std::string NodePath(int id) const;

  // Orders the children of every node by name, letters compared without regard to case.
  void SortByText();

 private:
  std::vector<Node> nodes_;
};

// How a blocking search stays responsive: pending window events are let through between
// directory entries, Escape stops it early, and the number of folders found so far is
// told after each folder searched.
struct SearchHooks {
  std::function<bool()> EscapeHeld = [] { return false; };
  std::function<void()> ProcessPendingEvents = [] {};
  std::function<void(int)> FoldersFound = [](int) {};
};

// Builds the whole hierarchy below search_folder depth-first, each folder's subfolders
// added as the folder is visited. Hidden folders (a leading '.') are left out. Symbolic
// links to folders are in the tree; a folder that is one of its own ancestors (by device
// and inode, so links and bind mounts alike) is shown but not searched, or the search
// would never end. Answers whether Escape stopped the search; the partial tree is kept
// then. The tree comes back sorted either way.
bool BuildFolderTree(const std::string& search_folder, FolderTree& tree,
                     const SearchHooks& hooks, FileSystem& fs);

}  // namespace kelvoran
