#pragma once

#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

namespace kelvoran {

// A click on these controls is a command of its own (choose the search folder, list the
// current folder again), reported once the control has handled the button's release.

class ClickLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit Clicked();
  }
};

// A press that makes another folder current has listed it already (the window lists on
// every change of the current folder), so only a click that leaves the current folder as
// it was counts as a click; listing twice would cost a second read of every memo.
class ClickTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::mousePressEvent(event);
    press_moved_current_ = currentItem() != before;
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !press_moved_current_) emit Clicked();
    press_moved_current_ = false;
  }

 private:
  bool press_moved_current_ = false;
};

}  // namespace kelvoran
