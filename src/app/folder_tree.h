#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvoran {

// The folder hierarchy below the search folder, as the tree pane shows it. Node 0 is the
// root; its text is the search folder path itself (ending with '/'), every other node's
// text is one folder name. Texts are file-system bytes.
class FolderTree {
 public:
  struct Node {
    std::string Text;
    int Parent = -1;
    std::vector<int> Children;
  };

  void Clear() { nodes_.clear(); }
  int AddRoot(const std::string& text);
  int AddChild(int parent, const std::string& text);
  int Count() const { return static_cast<int>(nodes_.size()); }
  const Node& At(int id) const { return nodes_[static_cast<size_t>(id)]; }

  // The folder of a node: the root's text followed by the names down to the node, each
  // with its '/'.
  std::string NodePath(int id) const;

  // Orders the children of every node by name, letters compared without regard to case.
  void SortByText();

 private:
  std::vector<Node> nodes_;
};

// How a blocking search stays responsive: pending window events are let through between
// directory entries, and Escape stops it early.
struct SearchHooks {
  std::function<bool()> EscapeHeld = [] { return false; };
  std::function<void()> ProcessPendingEvents = [] {};
};

// Builds the whole hierarchy below search_folder depth-first, each folder's subfolders
// added as the folder is visited. Hidden folders (a leading '.') and symbolic links are
// left out. Answers whether Escape stopped the search; the partial tree is kept then. The
// tree comes back sorted either way.
bool BuildFolderTree(const std::string& search_folder, FolderTree& tree,
                     const SearchHooks& hooks);

}  // namespace kelvoran
