#pragma once

#include <QTableView>
#include <string>
#include <vector>

#include "app/file_list.h"

namespace kelvoran {

class FileListModel;

// The file list: one listing's rows, whose selection outlives a sort or a new listing of
// the same folder, sorted by a press on a header as the list always sorted, with a size
// column that is never too narrow for its digits. What a row's activation or a header's
// press means is the window's; the view tells them.
class FileListView : public QTableView {
  Q_OBJECT
 public:
  // font: the list's fixed-pitch face, on which its row height and size padding depend.
  FileListView(const QFont& font, QWidget* parent);

  FileListModel* Model() const { return model_; }
  const std::vector<FileRow>& Rows() const;
  // A listing with rows is shown; before the first one, while one is read and after one
  // that found nothing, the list shows no files.
  bool Shown() const { return shown_; }

  // The files selected and the current one, by name: what a new listing of the same
  // folder selects again, wherever its rows come to stand.
  struct KeptSelection {
    std::vector<std::string> Names;  // in list order
    std::string Current;
  };
  KeptSelection SelectionToKeep() const;
  // The kept files that are still listed are selected, and the current one stays current.
  // When none of them is left the list starts as a new listing does, on its first row.
  void Reselect(const KeptSelection& keep);

  void Clear();
  // The size column's width in characters for a listing about to be read.
  int ListingSizeWidth() const;
  // The rows of a finished listing, unsorted, with the kept files selected again.
  void ShowListing(std::vector<FileRow> rows, const KeptSelection& keep);

  // The column whose header is at x, in the header's coordinates; -1 on a border between
  // two headers, where a press starts resizing a column and sorts nothing.
  int ColumnUnderHeader(int x) const;
  // Each sort flips the direction of the next, whichever column it is by.
  void SortByColumn(int column);
  bool SortDescending() const { return sort_descending_; }
  // The sort menu at a point of the viewport, or at the current row when the point lies
  // outside it (opened from the keyboard): the column chosen, or -1.
  int ChooseSortColumn(const QPoint& at);

  const FileRow* CurrentRow() const;
  // The one selected row, when exactly one is selected.
  const FileRow* SoleSelectedRow() const;

 signals:
  // A double click, or the keyboard's: Return or Enter.
  void Opened();
  // A press on the header, in its coordinates; before the header handles it.
  void HeaderPressed(int x, int y);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepSizesWhole();
  void RepadSizeColumn();

  FileListModel* model_;
  bool shown_ = false;
  bool sort_descending_ = false;
};

}  // namespace kelvoran
