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

FolderBox::FolderBox(FileSystem& fs, QWidget* parent) : QLineEdit(parent), fs_(fs) {
  setReadOnly(true);
  setAcceptDrops(true);
}

// A disabled box (a batch runs) takes no folder; the line edit's own handling then
// refuses the drag as a read-only box does.
void FolderBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!isEnabled()) return QLineEdit::dragEnterEvent(event);
  AcceptFolderDrag(event, fs_);
}

void FolderBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!isEnabled()) return QLineEdit::dragMoveEvent(event);
  AcceptFolderDrag(event, fs_);
}

void FolderBox::dropEvent(QDropEvent* event) {
  if (!isEnabled()) return QLineEdit::dropEvent(event);
  if (std::optional<std::string> folder = DroppedFolder(event->mimeData(), fs_)) {
    event->acceptProposedAction();
    emit FolderDropped(*folder);
  }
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
