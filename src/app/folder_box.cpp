#include "app/folder_box.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <optional>

#include "app/dropped_folder.h"

namespace kelvoran {

bool AcceptFolderDrag(QDropEvent* event, FileSystem& fs) {
  if (DroppedFolder(event->mimeData(), fs)) {
    event->acceptProposedAction();
    return true;
  }
  event->ignore();
  return false;
}

std::optional<std::string> TakeFolderDrop(QDropEvent* event, FileSystem& fs) {
  std::optional<std::string> folder = DroppedFolder(event->mimeData(), fs);
  if (folder) event->acceptProposedAction();
  return folder;
}

FolderBox::FolderBox(FileSystem& fs, QWidget* parent) : QLineEdit(parent), fs_(fs) {
  setReadOnly(true);
  setAcceptDrops(true);
}

// Qt passes no drag to a disabled box, so none is taken while a batch runs. The line
// edit's own handling (text dropped into the box) never runs: the box shows a folder only.
void FolderBox::dragEnterEvent(QDragEnterEvent* event) { AcceptFolderDrag(event, fs_); }

void FolderBox::dragMoveEvent(QDragMoveEvent* event) { AcceptFolderDrag(event, fs_); }

void FolderBox::dropEvent(QDropEvent* event) {
  if (std::optional<std::string> folder = TakeFolderDrop(event, fs_)) emit FolderDropped(*folder);
}

void SearchFolderBox::mouseReleaseEvent(QMouseEvent* event) {
  FolderBox::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit Clicked();
}

void SearchFolderBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    emit Clicked();  // the keyboard's click
    return;
  }
  FolderBox::keyPressEvent(event);
}

}  // namespace kelvoran
