#include "app/file_list_view.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>
#include <unordered_set>

#include "app/file_list_model.h"
#include "app/messages.h"
#include "app/row_sort.h"

namespace kelvoran {

namespace {

// At listing time the sizes are padded for a digit of 8 pixels; the header's repaint
// then pads them for the list's real font.
constexpr int kListingDigitPixels = 8;

}  // namespace

FileListView::FileListView(const QFont& font, QWidget* parent)
    : QTableView(parent), model_(new FileListModel(this)) {
  setModel(model_);
  setFont(font);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Any set of rows, not one range: a selection outlives a sort, and the files the user
  // chose rarely stand side by side after one.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Tab leaves the list for the next control instead of walking its cells.
  setTabKeyNavigation(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(this->font()).height() + 4);
  QHeaderView* header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  // The list sorts on the press, as it always did, not on Qt's click after the release.
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, [this](int column) {
    if (column != 1) return;
    KeepSizesWhole();
    RepadSizeColumn();
  });
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
}

const std::vector<FileRow>& FileListView::Rows() const { return model_->Rows(); }

FileListView::KeptSelection FileListView::SelectionToKeep() const {
  KeptSelection keep;
  const std::vector<FileRow>& rows = model_->Rows();
  QModelIndexList selected = selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end());
  for (const QModelIndex& index : selected)
    if (static_cast<size_t>(index.row()) < rows.size())
      keep.Names.push_back(rows[static_cast<size_t>(index.row())].Name);
  if (const FileRow* current = CurrentRow()) keep.Current = current->Name;
  return keep;
}

void FileListView::Reselect(const KeptSelection& keep) {
  const std::vector<FileRow>& rows = model_->Rows();
  if (rows.empty()) {
    selectionModel()->clear();
    return;
  }
  const std::unordered_set<std::string> names(keep.Names.begin(), keep.Names.end());
  QItemSelection selection;
  int first = -1, current = -1;
  for (size_t row = 0; row < rows.size(); ++row) {
    const int r = static_cast<int>(row);
    if (rows[row].Name == keep.Current) current = r;
    if (names.count(rows[row].Name) == 0) continue;
    if (first < 0) first = r;
    // Neighbouring rows make one range, so a long selection stays a few ranges.
    if (!selection.isEmpty() && selection.last().bottom() == r - 1)
      selection.last() = QItemSelectionRange(selection.last().topLeft(), model_->index(r, kColumnCount - 1));
    else
      selection.select(model_->index(r, 0), model_->index(r, kColumnCount - 1));
  }
  if (first < 0) {
    setCurrentIndex(model_->index(0, 0));
    return;
  }
  if (current < 0) current = first;
  selectionModel()->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  scrollTo(model_->index(current, 0));
}

void FileListView::Clear() {
  shown_ = false;
  model_->Clear();
}

int FileListView::ListingSizeWidth() const { return SizeFieldWidth(columnWidth(1), kListingDigitPixels); }

void FileListView::ShowListing(std::vector<FileRow> rows, const KeptSelection& keep) {
  const bool any = !rows.empty();
  model_->SetRows(std::move(rows));
  Reselect(keep);
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  KeepSizesWhole();
  shown_ = any;
  RepadSizeColumn();
}

// The size column is never narrower than the largest size listed: its digits are never
// cut, however the user drags the column or the settings file sets it.
void FileListView::KeepSizesWhole() {
  if (model_->Rows().empty()) return;
  uint64_t largest = 0;
  for (const FileRow& row : model_->Rows()) largest = std::max(largest, row.Bytes);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int needed = QFontMetrics(font()).horizontalAdvance(QString::number(largest)) + 2 * margin + 2;
  if (columnWidth(1) < needed) horizontalHeader()->resizeSection(1, needed);
}

// Sizes stay right-aligned in whatever width the user gives the column.
void FileListView::RepadSizeColumn() {
  if (!shown_) return;
  int digit = std::max(3, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
  model_->RepadSizes(SizeFieldWidth(columnWidth(1), digit));
}

int FileListView::ColumnUnderHeader(int x) const {
  const QHeaderView* header = horizontalHeader();
  const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
  bool first = true;
  for (int visual = 0; visual < header->count(); ++visual) {
    int column = header->logicalIndex(visual);
    if (header->isSectionHidden(column)) continue;
    int left = header->sectionViewportPosition(column);
    int right = left + header->sectionSize(column);
    bool leading_border = !first && x < left + grip;
    first = false;
    if (left < x && x < right) return (leading_border || x > right - grip) ? -1 : column;
  }
  return -1;
}

void FileListView::SortByColumn(int column) {
  const KeptSelection keep = SelectionToKeep();
  std::vector<std::string> keys;
  keys.reserve(model_->Rows().size());
  for (const FileRow& row : model_->Rows()) keys.push_back(SortKey(row, column));
  std::vector<size_t> order = SelectionSortOrder(keys, sort_descending_);
  setUpdatesEnabled(false);
  model_->Reorder(order);
  Reselect(keep);
  horizontalHeader()->setSortIndicator(column, sort_descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  setUpdatesEnabled(true);
  sort_descending_ = !sort_descending_;
}

int FileListView::ChooseSortColumn(const QPoint& at) {
  // The window's menu, in the window's font rather than the list's fixed-pitch one.
  QMenu menu(window());
  menu.setObjectName("SortMenu");
  for (int column = 0; column < kColumnCount; ++column) {
    const QString header = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QAction* item = menu.addAction(column == kAttrColumn ? QString::fromUtf8(ui::kSortUndo)
                                                         : QString::fromUtf8(ui::kSortBy).arg(header));
    item->setData(column);
  }
  QPoint place = at;
  if (currentIndex().isValid() && !viewport()->rect().contains(at)) place = visualRect(currentIndex()).center();
  QAction* chosen = menu.exec(viewport()->mapToGlobal(place));
  return chosen != nullptr ? chosen->data().toInt() : -1;
}

const FileRow* FileListView::CurrentRow() const {
  const int row = currentIndex().row();
  if (row < 0 || static_cast<size_t>(row) >= model_->Rows().size()) return nullptr;
  return &model_->Rows()[static_cast<size_t>(row)];
}

const FileRow* FileListView::SoleSelectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.size() != 1 || static_cast<size_t>(selected.front().row()) >= model_->Rows().size()) return nullptr;
  return &model_->Rows()[static_cast<size_t>(selected.front().row())];
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    emit Opened();  // the keyboard's double click
    return;
  }
  QTableView::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
  emit Opened();
  QTableView::mouseDoubleClickEvent(event);
}

// The header's press is watched rather than its click: a click would come after the
// release, and a drag of a border would end as one. A disabled list (a batch runs) takes
// none.
bool FileListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress &&
      horizontalHeader()->viewport()->isEnabled()) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    emit HeaderPressed(at.x(), at.y());
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace kelvoran
