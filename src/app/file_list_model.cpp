/*
 * Feeds a Qt table view from a vector of file rows that it owns. Replacing the rows resets the
 * model, while reordering and repadding only announce changed cells. With no files, rowCount, data
 * and flags must agree on the placeholder row: it is counted, blank and inert.
 */
#include "app/file_list_model.h"

#include "app/display_name.h"
#include "app/messages.h"

namespace kelvoran {

int FileListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // 0 files and 1 file both give 1, so code that needs a real file checks Rows() instead.
  return rows_.empty() ? 1 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // Right-aligned, a size too wide for its column loses its padding, never a digit.
  if (role == Qt::TextAlignmentRole && index.column() == 1)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  size_t row = static_cast<size_t>(index.row());
  // Catches the placeholder: with no files, row 0 is already past the end.
  if (row >= rows_.size()) return QString();
  const FileRow& r = rows_[row];
  switch (index.column()) {
    case 0: return DisplayName(r.Name);
    case 1: return QString::fromStdString(r.Size);
    case 2: return DisplayName(r.Ext);
    case 3: return QString::fromStdString(r.Memo);
    case 4: return QString::fromStdString(r.Time);
    default: return QString::fromStdString(r.Attr);
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::ToolTipRole && section == kAttrColumn) return QString::fromUtf8(ui::kAttrHeaderTip);
  if (role != Qt::DisplayRole) return {};
  return QString::fromUtf8(ui::kColumnHeaders[section]);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (rows_.empty()) return Qt::NoItemFlags;
  return QAbstractTableModel::flags(index);
}

int FileListModel::RowOf(const std::string& name) const {
  for (size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row].Name == name) return static_cast<int>(row);
  return -1;
}

void FileListModel::SetRows(std::vector<FileRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// order must hold each index once: a repeat would take a row already moved from, and a gap would
// drop a file without telling the view of the new row count. Rows A, B, C with order {2, 0, 1}
// become C, A, B.
void FileListModel::Reorder(const std::vector<size_t>& order) {
  std::vector<FileRow> sorted;
  sorted.reserve(order.size());
  for (size_t from : order) sorted.push_back(std::move(rows_[from]));
  rows_ = std::move(sorted);
  if (!rows_.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1), {Qt::DisplayRole});
}

void FileListModel::RepadSizes(int width) {
  // Unqualified, the name would find this member and not the free function.
  kelvoran::RepadSizes(rows_, width);
  if (!rows_.empty()) emit dataChanged(index(0, 1), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

}  // namespace kelvoran
