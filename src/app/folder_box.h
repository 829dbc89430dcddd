#pragma once

#include <QLineEdit>
#include <optional>
#include <string>

#include "util/file_system.h"

namespace kelvoran {

// A read-only box that shows a folder and takes one dragged from a file manager: a drag
// that carries exactly one folder is accepted, anything else is refused while it is still
// over the box, so the cursor says so before the drop.
class FolderBox : public QLineEdit {
  Q_OBJECT
 public:
  FolderBox(FileSystem& fs, QWidget* parent);

 signals:
  void FolderDropped(const std::string& folder);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  FileSystem& fs_;
};

// The search folder's box is a command of its own as well: a click, or Return, Enter or
// Space once Tab has brought the focus here, opens the folder dialog. The click is told
// once the box has handled the button's release.
class SearchFolderBox : public FolderBox {
  Q_OBJECT
 public:
  using FolderBox::FolderBox;

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A drag that the folder views answer: the folder it carries, accepted, or the drag
// ignored. The views share it so that a box and the tree refuse the same drags.
bool AcceptFolderDrag(QDropEvent* event, FileSystem& fs);
// The folder of a drop that the folder views take, accepted; nothing, and the drop left
// alone, for any other.
std::optional<std::string> TakeFolderDrop(QDropEvent* event, FileSystem& fs);

}  // namespace kelvoran
