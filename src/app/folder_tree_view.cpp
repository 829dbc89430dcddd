#include "app/folder_tree_view.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/display_name.h"
#include "app/folder_box.h"

namespace kelvoran {

FolderTreeView::FolderTreeView(FileSystem& fs, QWidget* parent) : QTreeWidget(parent), fs_(fs) {
  setHeaderHidden(true);
  setIndentation(19);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The pane is narrow and folders nest deep: the one column is as wide as its widest
  // label, indentation included, and the pane scrolls sideways. A column stretched to the
  // pane would leave deep nodes no width at all, neither to click nor to move to.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->setAcceptDrops(true);
}

void FolderTreeView::Fill() {
  const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon link_icon = style()->standardIcon(QStyle::SP_DirLinkIcon);
  std::vector<std::pair<int, QTreeWidgetItem*>> pending;
  auto* root = new QTreeWidgetItem(this, {DisplayName(folders_.At(0).Text)});
  pending.emplace_back(0, root);
  while (!pending.empty()) {
    auto [id, item] = pending.back();
    pending.pop_back();
    item->setIcon(0, folders_.At(id).Link ? link_icon : folder_icon);
    item->setData(0, Qt::UserRole, id);
    for (int child : folders_.At(id).Children)
      pending.emplace_back(child, new QTreeWidgetItem(item, {DisplayName(folders_.At(child).Text)}));
  }
  root->setExpanded(true);
}

std::string FolderTreeView::NodePath(const QTreeWidgetItem* item) const {
  return folders_.NodePath(item->data(0, Qt::UserRole).toInt());
}

bool FolderTreeView::IsRoot(const std::string& folder) const {
  return folders_.Count() > 0 && folder == folders_.At(0).Text;
}

QTreeWidgetItem* FolderTreeView::NodeOfFolder(const std::string& folder) {
  for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it)
    if (NodePath(*it) == folder) return *it;
  return nullptr;
}

QTreeWidgetItem* FolderTreeView::MakeFolderCurrent(const std::string& folder) {
  QTreeWidgetItem* node = NodeOfFolder(folder);
  if (node == nullptr) return nullptr;
  {
    const QSignalBlocker quiet(this);
    setCurrentItem(node);
  }
  ShowTreeItem(node);
  return node;
}

void FolderTreeView::ShowTreeItem(QTreeWidgetItem* item) {
  scrollToItem(item);  // opens its parents, and scrolls up or down
  // Sideways: the node's own branch mark and its label, as far as the pane allows; the
  // view moves no further than it must, so the levels above stay in sight where they can.
  const QRect rect = visualItemRect(item);
  if (!rect.isValid()) return;
  QScrollBar* bar = horizontalScrollBar();
  const int left = rect.left() - indentation();
  const int right = rect.left() + iconSize().width() + 8 + fontMetrics().horizontalAdvance(item->text(0));
  const int width = viewport()->width();
  if (left < 0)
    bar->setValue(bar->value() + left);
  else if (right > width)
    bar->setValue(bar->value() + std::min(left, right - width));
}

void FolderTreeView::DropVanishedFolder(const std::string& folder) {
  QTreeWidgetItem* node = NodeOfFolder(folder);
  if (node == nullptr || node->parent() == nullptr) return;
  const QSignalBlocker quiet(this);
  QTreeWidgetItem* parent = node->parent();
  delete node;
  setCurrentItem(parent);
}

void FolderTreeView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* before = currentItem();
  QTreeWidget::mousePressEvent(event);
  press_moved_current_ = currentItem() != before;
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && !press_moved_current_) emit Clicked();
  press_moved_current_ = false;
}

// Qt passes no drag to a disabled tree, so none is taken while a batch runs. The view's
// own handling (items dragged between nodes) never runs: a node is a folder on disk.
void FolderTreeView::dragEnterEvent(QDragEnterEvent* event) { AcceptFolderDrag(event, fs_); }

void FolderTreeView::dragMoveEvent(QDragMoveEvent* event) { AcceptFolderDrag(event, fs_); }

void FolderTreeView::dropEvent(QDropEvent* event) {
  if (std::optional<std::string> folder = TakeFolderDrop(event, fs_)) emit FolderDropped(*folder);
}

}  // namespace kelvoran
