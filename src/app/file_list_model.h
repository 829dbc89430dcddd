#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/file_list.h"

namespace kelvoran {

// The rows of the file list for the table view. Without files it shows one empty row
// under the header, as the list does before the first listing; that row is no file, so
// it can be neither selected nor made current.
class FileListModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const std::vector<FileRow>& Rows() const { return rows_; }
  void SetRows(std::vector<FileRow> rows);
  void Clear() { SetRows({}); }
  // The row of the file of that name; -1 when none is listed.
  int RowOf(const std::string& name) const;

  // Puts row order[i] at position i. Positions keep their selection, as the rows' contents
  // move under it.
  void Reorder(const std::vector<size_t>& order);
  void RepadSizes(int width);

 private:
  std::vector<FileRow> rows_;
};

}  // namespace kelvoran
