#pragma once

#include <QTreeWidget>
#include <string>

#include "app/folder_tree.h"
#include "util/file_system.h"

namespace kelvoran {

// The folder pane: the hierarchy below the search folder (which it holds, see FolderTree)
// as nodes that carry their index in it, a folder from a file manager taken as a new
// search folder, and the scrolling that keeps the current node's label in view.
class FolderTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  FolderTreeView(FileSystem& fs, QWidget* parent);

  FolderTree& Folders() { return folders_; }
  const FolderTree& Folders() const { return folders_; }
  // Nodes for every folder of Folders(), the root open.
  void Fill();
  std::string NodePath(const QTreeWidgetItem* item) const;
  bool IsRoot(const std::string& folder) const;
  QTreeWidgetItem* NodeOfFolder(const std::string& folder);
  // Makes the folder's node current without telling it as a change (the window would list
  // it a second time), and shows it.
  QTreeWidgetItem* MakeFolderCurrent(const std::string& folder);
  // Scrolls the tree, sideways too, so the node's label is in view.
  void ShowTreeItem(QTreeWidgetItem* item);
  // A folder found gone goes from the tree; its parent becomes current, unlisted. The root
  // always stays.
  void DropVanishedFolder(const std::string& folder);

 signals:
  // A click that leaves the current folder as it was (see mouseReleaseEvent).
  void Clicked();
  void FolderDropped(const std::string& folder);

 protected:
  // A press that makes another folder current has listed it already (the window lists on
  // every change of the current folder), so only a click that leaves the current folder
  // as it was counts as a click; listing twice would cost a second read of every memo.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  FileSystem& fs_;
  FolderTree folders_;
  bool press_moved_current_ = false;
};

}  // namespace kelvoran
