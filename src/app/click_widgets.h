#pragma once

#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

namespace kelvoran {

// A click on these controls is a command of its own (choose the search folder, list the
// selected folder), reported once the control has handled the button's release.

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

class ClickTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit Clicked();
  }
};

}  // namespace kelvoran
