#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "app/application.h"
#include "app/batch_convert.h"
#include "app/batch_report.h"
#include "app/batch_thread.h"
#include "app/click_widgets.h"
#include "app/display_name.h"
#include "app/dropped_folder.h"
#include "app/file_list.h"
#include "app/file_list_model.h"
#include "app/messages.h"
#include "app/packing_preview.h"
#include "app/open_paths.h"
#include "app/row_sort.h"
#include "app/window_placement.h"
#include "app/window_settings.h"
#include "conversion/output_file.h"
#include "util/file_io.h"

namespace kelvoran {

namespace {

constexpr const char* kFileTypeTexts[kFileTypeCount] = {"全てのファイル(*.*)", "*.JW?", "*.JWW",
                                                        "*.JWS", "*.JWC", "*.JWK"};
constexpr const char* kFileTypeMenuTexts[kFileTypeCount] = {
    "全てのファイル(*.*) (&0)", "(*.jw?) (&1)", "(*.jww) (&2)",
    "(*.jws) (&3)",            "(*.jwc) (&4)", "(*.jwk) (&5)"};

// At listing time the sizes are padded for a digit of 8 pixels; the header's repaint
// then pads them for the list's real font.
constexpr int kListingDigitPixels = 8;
constexpr int kSplitterWidth = 3;

// The status line at start: the stored folders that are not there, so the user sees why
// the folder shown will not serve, or else the request for a search folder.
QString StoredFoldersMissing(const std::string& search, const std::string& output, FileSystem& fs) {
  QStringList missing;
  if (!search.empty() && !DirectoryExists(search, fs))
    missing << QString::fromUtf8(ui::kStoredSearchFolderMissing).arg(DisplayName(search));
  if (!output.empty() && !DirectoryExists(output, fs))
    missing << QString::fromUtf8(ui::kStoredOutputFolderMissing).arg(DisplayName(output));
  return missing.isEmpty() ? QString::fromUtf8(ui::kAskSearchFolder) : missing.join(QChar(0x3000));
}

// The failure box names this many files; its details hold them all.
constexpr size_t kFailuresInBox = 20;

// The proportional Gothic for the window and the fixed-pitch one for the list, whose size
// column is aligned with spaces.
QFont GothicFont(bool fixed_pitch, int pixels) {
  QFont font;
  font.setFamilies(GothicFamilies(fixed_pitch));
  font.setPixelSize(pixels);
  return font;
}

QLabel* PlacedLabel(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(x, y);
  return label;
}

}  // namespace

MainWindow::MainWindow(Desktop& desktop, std::string program_folder, FileSystem& fs,
                       QWidget* parent)
    : QMainWindow(parent),
      desktop_(desktop),
      fs_(fs),
      program_folder_(std::move(program_folder)) {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(ui::kWindowCaption));
  setWindowIcon(ProgramIcon());
  setFont(GothicFont(false, 12));
  BuildWidgets();
  BuildMenus();
  move(WindowSettings{}.Left, WindowSettings{}.Top);
  resize(WindowSettings{}.Width, WindowSettings{}.Height);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildWidgets() {
  BuildStatusBar();
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter1");
  splitter_->setHandleWidth(kSplitterWidth);
  splitter_->setChildrenCollapsible(false);
  setCentralWidget(splitter_);
  BuildFolderPane();
  BuildListPane();
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  ConnectWidgets();
}

// The status line, and the progress bar and stop button that show while a batch runs.
void MainWindow::BuildStatusBar() {
  status_ = new QLabel(this);
  status_->setObjectName("StatusBar1");
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(status_, 1);
  statusBar()->setFixedHeight(19);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("BatchProgress");
  progress_->setFormat("%v / %m");
  progress_->setFixedSize(140, 15);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  cancel_ = new QPushButton(QString::fromUtf8(ui::kButtonStop), this);
  cancel_->setObjectName("ButtonStop");
  cancel_->setFixedHeight(17);
  cancel_->hide();
  statusBar()->addPermanentWidget(cancel_);
}

// Left of the splitter: the search folder box above the folder tree.
void MainWindow::BuildFolderPane() {
  panel1_ = new QWidget(splitter_);
  panel1_->setObjectName("Panel1");
  auto* left = new QVBoxLayout(panel1_);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  // The search folder box spans the pane's width, whatever the splitter makes of it.
  auto* panel2 = new QWidget(panel1_);
  panel2->setObjectName("Panel2");
  panel2->setFixedHeight(19);
  auto* strip = new QHBoxLayout(panel2);
  strip->setContentsMargins(0, 0, 0, 0);
  edit1_ = new ClickLineEdit(panel2);
  edit1_->setObjectName("Edit1");
  edit1_->setReadOnly(true);
  edit1_->setPlaceholderText(QString::fromUtf8(ui::kSearchFolderPlaceholder));
  // Tab stops here too, so the folder can be read and the dialog opened (Return or Space)
  // without a mouse; a click opens the dialog and needs no focus.
  edit1_->setFocusPolicy(Qt::TabFocus);
  strip->addWidget(edit1_);
  left->addWidget(panel2);
  tree_ = new ClickTreeWidget(panel1_);
  tree_->setObjectName("TreeView1");
  tree_->setHeaderHidden(true);
  tree_->setIndentation(19);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The pane is narrow and folders nest deep: the one column is as wide as its widest
  // label, indentation included, and the pane scrolls sideways. A column stretched to the
  // pane would leave deep nodes no width at all, neither to click nor to move to.
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  left->addWidget(tree_);
}

// Right of the splitter: the file type, output folder and convert controls above the list.
void MainWindow::BuildListPane() {
  auto* panel3 = new QWidget(splitter_);
  panel3->setObjectName("Panel3");
  auto* right = new QVBoxLayout(panel3);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* panel4 = new QWidget(panel3);
  panel4->setObjectName("Panel4");
  panel4->setFixedHeight(48);
  panel4->setMinimumWidth(490);
  PlacedLabel(panel4, ui::kLabelFileType, 4, 4);
  PlacedLabel(panel4, ui::kLabelOutputFolder, 4, 28);
  PlacedLabel(panel4, ui::kLabelPurpose, 215, 4);
  combo_ = new QComboBox(panel4);
  combo_->setObjectName("ComboBox1");
  for (const char* text : kFileTypeTexts) combo_->addItem(QString::fromUtf8(text));
  combo_->setGeometry(88, 0, 120, 20);  // wide enough for its longest entry here
  edit2_ = new QLineEdit(panel4);
  edit2_->setObjectName("Edit2");
  edit2_->setReadOnly(true);
  edit2_->setGeometry(88, 24, 273, 20);
  button3_ = new QPushButton(QString::fromUtf8(ui::kButtonBrowse), panel4);
  button3_->setObjectName("Button3");
  button3_->setGeometry(368, 24, 33, 22);
  button4_ = new QPushButton(QString::fromUtf8(ui::kButtonConvert), panel4);
  button4_->setObjectName("Button4");
  button4_->setGeometry(408, 2, 75, 44);
  button4_->setFont(GothicFont(false, 19));
  right->addWidget(panel4);

  model_ = new FileListModel(this);
  grid_ = new QTableView(panel3);
  grid_->setObjectName("StringGrid1");
  grid_->setModel(model_);
  grid_->setFont(GothicFont(true, 13));
  grid_->setShowGrid(false);
  grid_->setWordWrap(false);
  grid_->setTextElideMode(Qt::ElideNone);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Any set of rows, not one range: a selection outlives a sort, and the files the user
  // chose rarely stand side by side after one.
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Tab leaves the list for the next control instead of walking its cells.
  grid_->setTabKeyNavigation(false);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid_->font()).height() + 4);
  QHeaderView* header = grid_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->viewport()->installEventFilter(this);
  // The packing preview shares the list's height; dragging the handle down folds it away.
  auto* list_split = new QSplitter(Qt::Vertical, panel3);
  list_split->setObjectName("PreviewSplitter");
  list_split->addWidget(grid_);
  preview_ = new PackingPreviewPane(fs_, list_split);
  preview_->setObjectName("PackingPreview");
  list_split->addWidget(preview_);
  list_split->setCollapsible(0, false);
  list_split->setStretchFactor(0, 1);
  list_split->setStretchFactor(1, 0);
  list_split->setSizes({300, 110});
  right->addWidget(list_split);
}

// Exactly one drawing selected: its packing map is read and shown beside the list.
void MainWindow::PreviewSelection() {
  const QModelIndexList selected = grid_->selectionModel()->selectedRows();
  const std::vector<FileRow>& rows = model_->Rows();
  if (selected.size() == 1 && static_cast<size_t>(selected.front().row()) < rows.size()) {
    const std::string& name = rows[static_cast<size_t>(selected.front().row())].Name;
    if (FormatForFileName(name) != nullptr) {
      preview_->Show(listed_folder_ + name, DisplayName(name));
      return;
    }
  }
  preview_->Show({}, {});
}

void MainWindow::ConnectWidgets() {
  QHeaderView* header = grid_->horizontalHeader();
  connect(edit1_, &ClickLineEdit::Clicked, this, &MainWindow::MnuFileSFolderClick);
  connect(tree_, &ClickTreeWidget::Clicked, this, &MainWindow::TreeView1Click);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current != nullptr && folder_tree_ready_) ShowTreeItem(current);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, &MainWindow::TreeView1Change);
  connect(combo_, &QComboBox::activated, this, &MainWindow::ComboBox1Change);
  connect(button3_, &QPushButton::clicked, this, &MainWindow::Button3Click);
  connect(button4_, &QPushButton::clicked, this, &MainWindow::Button4Click);
  connect(cancel_, &QPushButton::clicked, this, &MainWindow::StopBatch);
  connect(grid_, &QWidget::customContextMenuRequested, this, &MainWindow::StringGrid1ContextMenu);
  stop_action_ = new QAction(this);
  stop_action_->setShortcut(Qt::Key_Escape);
  stop_action_->setEnabled(false);
  addAction(stop_action_);
  connect(stop_action_, &QAction::triggered, this, &MainWindow::StopBatch);
  idle_widgets_ = {edit1_, tree_, combo_, edit2_, button3_, button4_, grid_};
  grid_->viewport()->installEventFilter(this);
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::PreviewSelection);
  connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::PreviewSelection);
  connect(header, &QHeaderView::sectionResized, this, [this](int column) {
    if (column != 1) return;
    KeepSizesWhole();
    RepadSizeColumn();
  });
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  grid_->installEventFilter(this);
  for (QWidget* target : {static_cast<QWidget*>(edit1_), tree_->viewport(),
                          static_cast<QWidget*>(edit2_)}) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
  }
  // Tab goes left to right, top to bottom: the folder side, the list, then the controls
  // above the list, ending on 変換.
  setTabOrder(edit1_, tree_);
  setTabOrder(tree_, grid_);
  setTabOrder(grid_, combo_);
  setTabOrder(combo_, edit2_);
  setTabOrder(edit2_, button3_);
  setTabOrder(button3_, button4_);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QString::fromUtf8(ui::kMenuFile));
  QAction* search = file->addAction(QString::fromUtf8(ui::kMenuSearchFolder));
  search->setObjectName("MnuFileSFolder");
  connect(search, &QAction::triggered, this, &MainWindow::MnuFileSFolderClick);
  QMenu* types = file->addMenu(QString::fromUtf8(ui::kMenuFileType));
  QAction* refresh = file->addAction(QString::fromUtf8(ui::kMenuRefresh));
  refresh->setObjectName("MnuFileRefresh");
  refresh->setShortcut(Qt::Key_F5);
  connect(refresh, &QAction::triggered, this, &MainWindow::MnuFileRefreshClick);
  idle_actions_ = {search, refresh, types->menuAction()};
  void (MainWindow::*const handlers[kFileTypeCount])() = {
      &MainWindow::MnuFileType0Click, &MainWindow::MnuFileType1Click,
      &MainWindow::MnuFileType2Click, &MainWindow::MnuFileType3Click,
      &MainWindow::MnuFileType4Click, &MainWindow::MnuFileType5Click};
  for (int i = 0; i < kFileTypeCount; ++i) {
    QAction* type = types->addAction(QString::fromUtf8(kFileTypeMenuTexts[i]));
    type->setObjectName(QString("MnuFileType%1").arg(i));
    connect(type, &QAction::triggered, this, handlers[i]);
  }
  QAction* output = file->addAction(QString::fromUtf8(ui::kMenuOutputFolder));
  output->setObjectName("MnuFileOFolder");
  connect(output, &QAction::triggered, this, &MainWindow::Button3Click);
  idle_actions_.push_back(output);
  QAction* convert = file->addAction(QString::fromUtf8(ui::kMenuConvert));
  convert->setObjectName("MnuFileConvert");
  convert->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  connect(convert, &QAction::triggered, this, &MainWindow::Button4Click);
  idle_actions_.push_back(convert);
  file->addSeparator();
  QAction* exit = file->addAction(QString::fromUtf8(ui::kMenuExit));
  exit->setObjectName("MnuExit");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(exit, &QAction::triggered, this, &MainWindow::MnuExitClick);
}

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::SetStatus(const QString& text) {
  status_->setText(text);
  status_->repaint();
}

void MainWindow::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (batch_) {
    // The window closes once the file under way is finished (see FinishBatch).
    event->ignore();
    if (close_after_batch_ ||
        desktop_.ShowMessage(this, Desktop::MessageKind::Confirmation, Desktop::Buttons::YesNo,
                             ui::kConfirmStopBatchAndExit) != Desktop::Answer::Yes)
      return;
    if (batch_) {
      close_after_batch_ = true;
      StopBatch();
      return;
    }
    // The batch ended while the question was open: nothing is left to wait for.
  }
  if (searching_) {
    event->ignore();
    stop_search_ = close_after_search_ = true;
    return;
  }
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Filters see the events of a disabled widget too; one disabled by a batch takes none.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !widget->isEnabled()) return QMainWindow::eventFilter(watched, event);
  if (widget == edit1_ || widget == tree_->viewport() || widget == edit2_) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (DroppedFolder(drag->mimeData(), fs_)) drag->acceptProposedAction();
      else drag->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (std::optional<std::string> folder = DroppedFolder(drop->mimeData(), fs_)) {
        drop->acceptProposedAction();
        FolderDropped(widget == edit2_, *folder);
      }
      return true;
    }
  }
  if ((watched == grid_ || watched == edit1_) && event->type() == QEvent::KeyPress) {
    const auto* key_event = static_cast<QKeyEvent*>(event);
    const int key = key_event->key();
    const bool plain = (key_event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && watched == grid_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      StringGrid1DblClick();  // the keyboard's double click
      return true;
    }
    // The keyboard's click on the search folder box.
    if (plain && watched == edit1_ &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
      MnuFileSFolderClick();
      return true;
    }
  }
  if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick)
    StringGrid1DblClick();
  if (watched == grid_->horizontalHeader()->viewport() &&
      event->type() == QEvent::MouseButtonPress) {
    QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    StringGrid1MouseDown(at.x(), at.y());
  }
  return QMainWindow::eventFilter(watched, event);
}

// The conversion owns its documents and layer tables for the length of one file, so
// there is nothing to clear or create here beyond the window's own state.
void MainWindow::FormShow() {
  folder_tree_ready_ = file_list_shown_ = sort_descending_ = search_interrupted_ = false;
  combo_->setCurrentIndex(0);

  paths_ = ResolveAppPaths(program_folder_, fs_);
  fs_.MakeFolder(WithoutSeparator(paths_.TempImageFolder), 0700);

  WindowSettings settings;
  LoadSettings(paths_.IniPath, settings, fs_);
  const std::string stored_search = settings.SearchFolder;
  // The last search folder is shown, ready for 再表示; without one the program's folder
  // is only where the folder dialog starts.
  edit1_->setText(DisplayName(settings.SearchFolder));
  if (settings.SearchFolder.empty()) settings.SearchFolder = paths_.StartFolder;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const QRect placed =
      QGuiApplication::primaryScreen() == nullptr
          ? QRect(settings.Left, settings.Top, settings.Width, settings.Height)
          : PlaceOnScreens(QRect(settings.Left, settings.Top, settings.Width, settings.Height),
                           screens, QGuiApplication::primaryScreen()->availableGeometry());
  move(placed.topLeft());
  resize(placed.size());
  splitter_->setSizes(
      {settings.Panel1Width, std::max(0, settings.Width - settings.Panel1Width - kSplitterWidth)});
  for (int c = 0; c < kColumnCount; ++c)
    grid_->horizontalHeader()->resizeSection(c, settings.ColumnWidths[static_cast<size_t>(c)]);
  search_folder_ = settings.SearchFolder;
  output_folder_ = settings.OutputFolder;
  last_file_name_ = settings.LastFileName;
  // An index outside the six entries selects none of them; the list then shows all files.
  combo_->setCurrentIndex(settings.FileType >= 0 && settings.FileType < kFileTypeCount
                              ? settings.FileType
                              : -1);

  edit2_->setText(DisplayName(output_folder_));
  SetStatus(StoredFoldersMissing(stored_search, output_folder_, fs_));
}

void MainWindow::FormClose() {
  fs_.RemoveFolder(WithoutSeparator(paths_.TempImageFolder));  // only when empty; a failure is of no concern
  SaveSettingsNow();
}

void MainWindow::SaveSession() {
  if (!shown_ || closed_) return;
  if (!batch_) fs_.RemoveFolder(WithoutSeparator(paths_.TempImageFolder));
  SaveSettingsNow();
}

void MainWindow::EndSession() {
  batch_.reset();  // stops it and waits for the file under way
  stop_search_ = true;
  if (!shown_ || closed_) return;
  closed_ = true;
  FormClose();
}

void MainWindow::SaveSettingsNow() {
  WindowSettings settings;
  settings.Left = x();
  settings.Top = y();
  settings.Width = width();
  settings.Height = height();
  settings.Panel1Width = panel1_->width();
  for (int c = 0; c < kColumnCount; ++c)
    settings.ColumnWidths[static_cast<size_t>(c)] = grid_->horizontalHeader()->sectionSize(c);
  settings.SearchFolder = search_folder_;
  settings.OutputFolder = output_folder_;
  settings.LastFileName = last_file_name_;
  settings.FileType = combo_->currentIndex();
  SaveSettings(paths_.IniPath, settings, fs_);
}

void MainWindow::Button3Click() {
  std::optional<std::string> chosen =
      desktop_.ChooseFolder(this, ui::kOutputFolderDialogTitle, output_folder_);
  if (!chosen) return;
  output_folder_ = FolderOf(*chosen);
  edit2_->setText(DisplayName(output_folder_));
}

void MainWindow::MnuExitClick() {
  if (batch_) {
    close();  // asks whether to stop the batch instead
    return;
  }
  if (desktop_.ShowMessage(this, Desktop::MessageKind::Confirmation, Desktop::Buttons::YesNo,
                           ui::kConfirmExit) == Desktop::Answer::Yes)
    close();
}

void MainWindow::MnuFileSFolderClick() {
  SetStatus(QString());
  std::optional<std::string> chosen =
      desktop_.ChooseFolder(this, ui::kSearchFolderDialogTitle, search_folder_);
  if (!chosen) return;
  search_folder_ = FolderOf(*chosen);
  edit1_->setText(DisplayName(search_folder_));
  BuildFolderTree();
}

void MainWindow::MnuFileRefreshClick() {
  if (edit1_->text().isEmpty()) {
    MnuFileSFolderClick();
    return;
  }
  SetStatus(QString());
  // The folder listed before comes back with the files that were selected in it, unless
  // it is gone.
  const std::string listed = listed_folder_;
  const KeptSelection keep = SelectionToKeep();
  BuildFolderTree();
  if (folder_tree_ready_ && !listed.empty() && MakeFolderCurrent(listed) != nullptr)
    ListFiles(listed, keep);
}

void MainWindow::OpenPaths(const std::vector<std::string>& paths) {
  const OpenRequest request = PlanOpen(paths, fs_);
  if (!request.Folder.empty()) {
    // A file that the stored file type hides is shown with all the others.
    const std::string pattern = FileTypePattern(combo_->currentIndex());
    if (std::any_of(request.Names.begin(), request.Names.end(),
                    [&](const std::string& name) { return !MatchesPattern(name, pattern); }))
      combo_->setCurrentIndex(0);
    search_folder_ = request.Folder;
    edit1_->setText(DisplayName(search_folder_));
    BuildFolderTree();
    if (folder_tree_ready_ && MakeFolderCurrent(request.Folder) != nullptr) {
      KeptSelection keep;
      keep.Names = request.Names;
      if (!keep.Names.empty()) keep.Current = keep.Names.front();
      ListFiles(request.Folder, keep);
      grid_->setFocus();
    }
  }
  if (!request.Missing.empty())
    SetStatus(QString::fromUtf8(ui::kPathNotFound).arg(DisplayName(request.Missing.front())));
}

void MainWindow::FolderDropped(bool onto_output, const std::string& folder) {
  if (onto_output) {
    output_folder_ = folder;
    edit2_->setText(DisplayName(output_folder_));
    return;
  }
  search_folder_ = folder;
  edit1_->setText(DisplayName(search_folder_));
  BuildFolderTree();
}

void MainWindow::BuildFolderTree() {
  SetStatus(ui::kFolderSearchRunning);
  if (!DirectoryExists(search_folder_, fs_)) {
    desktop_.Beep();
    desktop_.ShowMessage(this, Desktop::MessageKind::Information, Desktop::Buttons::Ok,
                         ui::kSearchDriveNotReady);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  file_list_shown_ = false;
  model_->Clear();
  listed_folder_.clear();
  folder_tree_ready_ = search_interrupted_ = false;
  tree_->setEnabled(false);
  tree_->clear();

  BeginSearch();
  SearchHooks hooks;
  hooks.EscapeHeld = [this] { return desktop_.EscapeHeld() || stop_search_; };
  hooks.ProcessPendingEvents = [this] { desktop_.ProcessPendingEvents(); };
  hooks.FoldersFound = [this](int count) {
    status_->setText(QString::fromUtf8(ui::kFolderSearchRunning) +
                     QString::fromUtf8(ui::kFoldersFound).arg(count));
  };
  search_interrupted_ = kelvoran::BuildFolderTree(search_folder_, folder_tree_, hooks, fs_);
  FillTreeView();

  tree_->setEnabled(true);
  SetStatus(search_interrupted_ ? QString::fromUtf8(ui::kFolderSearchInterrupted) : QString());
  folder_tree_ready_ = folder_tree_.Count() > 0;
  EndSearch();
}

// The searches block the window; the cursor says so. A close request meanwhile (the
// window's close button still works while a search lets events through) stops the search
// and closes the window once it has returned.
void MainWindow::BeginSearch() {
  searching_ = true;
  stop_search_ = false;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::EndSearch() {
  QGuiApplication::restoreOverrideCursor();
  searching_ = false;
  if (close_after_search_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::FillTreeView() {
  const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon link_icon = style()->standardIcon(QStyle::SP_DirLinkIcon);
  std::vector<std::pair<int, QTreeWidgetItem*>> pending;
  auto* root = new QTreeWidgetItem(tree_, {DisplayName(folder_tree_.At(0).Text)});
  pending.emplace_back(0, root);
  while (!pending.empty()) {
    auto [id, item] = pending.back();
    pending.pop_back();
    item->setIcon(0, folder_tree_.At(id).Link ? link_icon : folder_icon);
    item->setData(0, Qt::UserRole, id);
    for (int child : folder_tree_.At(id).Children)
      pending.emplace_back(child,
                           new QTreeWidgetItem(item, {DisplayName(folder_tree_.At(child).Text)}));
  }
  root->setExpanded(true);
}

std::string MainWindow::NodePath(const QTreeWidgetItem* item) const {
  return folder_tree_.NodePath(item->data(0, Qt::UserRole).toInt());
}

void MainWindow::ListFiles(const std::string& folder) {
  ListFiles(folder, folder == listed_folder_ ? SelectionToKeep() : KeptSelection{});
}

MainWindow::KeptSelection MainWindow::SelectionToKeep() const {
  KeptSelection keep;
  const std::vector<FileRow>& rows = model_->Rows();
  QModelIndexList selected = grid_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end());
  for (const QModelIndex& index : selected)
    if (static_cast<size_t>(index.row()) < rows.size())
      keep.Names.push_back(rows[static_cast<size_t>(index.row())].Name);
  const int current = grid_->currentIndex().row();
  if (current >= 0 && static_cast<size_t>(current) < rows.size())
    keep.Current = rows[static_cast<size_t>(current)].Name;
  return keep;
}

// The kept files that are still listed are selected, and the current one stays current.
// When none of them is left the list starts as a new listing does, on its first row.
void MainWindow::Reselect(const KeptSelection& keep) {
  const std::vector<FileRow>& rows = model_->Rows();
  if (rows.empty()) {
    grid_->selectionModel()->clear();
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
    grid_->setCurrentIndex(model_->index(0, 0));
    return;
  }
  if (current < 0) current = first;
  grid_->selectionModel()->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  grid_->scrollTo(model_->index(current, 0));
}

void MainWindow::ListFiles(const std::string& folder, const KeptSelection& keep) {
  SetStatus(QString::fromUtf8(ui::kListingRunning).arg(DisplayName(folder)));
  file_list_shown_ = false;
  model_->Clear();
  listed_folder_ = folder;

  int size_width = SizeFieldWidth(grid_->columnWidth(1), kListingDigitPixels);
  BeginSearch();
  FileListing listing = kelvoran::ListFiles(folder, combo_->currentIndex(), size_width, [this] {
    return desktop_.EscapeHeld() || stop_search_;
  }, fs_);
  size_t count = listing.Rows.size();
  model_->SetRows(std::move(listing.Rows));
  Reselect(keep);
  grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  KeepSizesWhole();

  if (listing.Error != 0) {
    // A folder deleted or renamed since the tree was built goes from the tree; one that
    // is there but cannot be read stays, as its rights may be given back.
    const QString reason = QString::fromStdString(ErrnoText(listing.Error));
    desktop_.Beep();
    const bool root = folder_tree_.Count() > 0 && folder == folder_tree_.At(0).Text;
    if ((listing.Error == ENOENT || listing.Error == ENOTDIR) && !root) {
      SetStatus(QString::fromUtf8(ui::kFolderVanished).arg(DisplayName(folder), reason));
      // Not at once: the tree may be inside the click or key that made the node current.
      QMetaObject::invokeMethod(this, [this, folder] { DropVanishedFolder(folder); }, Qt::QueuedConnection);
    } else {
      SetStatus(QString::fromUtf8(ui::kFolderUnreadable).arg(DisplayName(folder), reason));
    }
  } else if (listing.Interrupted) {
    SetStatus(ui::kListingInterrupted);
  } else {
    SetStatus(QString::fromUtf8(ui::kListingDone).arg(QString::number(count), DisplayName(folder)));
  }
  file_list_shown_ = count > 0;
  RepadSizeColumn();
  EndSearch();
}

QTreeWidgetItem* MainWindow::NodeOfFolder(const std::string& folder) const {
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (NodePath(*it) == folder) return *it;
  return nullptr;
}

QTreeWidgetItem* MainWindow::MakeFolderCurrent(const std::string& folder) {
  QTreeWidgetItem* node = NodeOfFolder(folder);
  if (node == nullptr) return nullptr;
  {
    const QSignalBlocker quiet(tree_);
    tree_->setCurrentItem(node);
  }
  ShowTreeItem(node);
  return node;
}

void MainWindow::ShowTreeItem(QTreeWidgetItem* item) {
  tree_->scrollToItem(item);  // opens its parents, and scrolls up or down
  // Sideways: the node's own branch mark and its label, as far as the pane allows; the
  // view moves no further than it must, so the levels above stay in sight where they can.
  const QRect rect = tree_->visualItemRect(item);
  if (!rect.isValid()) return;
  QScrollBar* bar = tree_->horizontalScrollBar();
  const int left = rect.left() - tree_->indentation();
  const int right = rect.left() + tree_->iconSize().width() + 8 +
                    tree_->fontMetrics().horizontalAdvance(item->text(0));
  const int width = tree_->viewport()->width();
  if (left < 0)
    bar->setValue(bar->value() + left);
  else if (right > width)
    bar->setValue(bar->value() + std::min(left, right - width));
}

void MainWindow::DropVanishedFolder(const std::string& folder) {
  QTreeWidgetItem* node = NodeOfFolder(folder);
  if (node == nullptr || node->parent() == nullptr) return;
  // Its parent becomes current unlisted: the status line keeps saying what happened.
  const QSignalBlocker quiet(tree_);
  QTreeWidgetItem* parent = node->parent();
  delete node;
  tree_->setCurrentItem(parent);
}

// The tree's current folder, which is the listed one unless a listing was never asked for.
void MainWindow::ListAgain() {
  if (QTreeWidgetItem* node = tree_->currentItem()) ListFiles(NodePath(node));
}

// The size column is never narrower than the largest size listed: its digits are never
// cut, however the user drags the column or the settings file sets it.
void MainWindow::KeepSizesWhole() {
  if (model_->Rows().empty()) return;
  uint64_t largest = 0;
  for (const FileRow& row : model_->Rows()) largest = std::max(largest, row.Bytes);
  const int margin = grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1;
  const int needed = QFontMetrics(grid_->font()).horizontalAdvance(QString::number(largest)) +
                     2 * margin + 2;
  if (grid_->columnWidth(1) < needed) grid_->horizontalHeader()->resizeSection(1, needed);
}

// Sizes stay right-aligned in whatever width the user gives the column.
void MainWindow::RepadSizeColumn() {
  if (!file_list_shown_) return;
  int digit = std::max(3, QFontMetrics(grid_->font()).horizontalAdvance(QLatin1Char('0')));
  model_->RepadSizes(SizeFieldWidth(grid_->columnWidth(1), digit));
}

void MainWindow::TreeView1Click() {
  if (!folder_tree_ready_) {
    Refuse(Desktop::MessageKind::Error, ui::kAskSearchFolder);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  ListAgain();
}

// While a tree is built its nodes come and go; the list waits for the finished tree.
void MainWindow::TreeView1Change(QTreeWidgetItem* current) {
  if (folder_tree_ready_ && current != nullptr) ListFiles(NodePath(current));
}

void MainWindow::ComboBox1Change() {
  if (folder_tree_ready_ && tree_->currentItem() != nullptr) TreeView1Click();
}

void MainWindow::SelectFileType(int index) {
  combo_->setCurrentIndex(index);
  if (folder_tree_ready_) TreeView1Click();
}

// A press on a border between two headers starts resizing a column and sorts nothing.
int MainWindow::ColumnUnderHeader(int x) const {
  const QHeaderView* header = grid_->horizontalHeader();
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

void MainWindow::StringGrid1MouseDown(int x, int y) {
  if (!file_list_shown_ || y >= grid_->horizontalHeader()->height()) return;
  int column = ColumnUnderHeader(x);
  if (column < 0) return;
  if (column == kAttrColumn) {
    ListAgain();  // back to the order of the listing; the direction stays
    return;
  }
  SortByColumn(column);
}

void MainWindow::StringGrid1ContextMenu(const QPoint& at) {
  if (!file_list_shown_) return;
  QMenu menu(this);
  menu.setObjectName("SortMenu");
  for (int column = 0; column < kColumnCount; ++column) {
    const QString header = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QAction* item = menu.addAction(column == kAttrColumn ? QString::fromUtf8(ui::kSortUndo)
                                                         : QString::fromUtf8(ui::kSortBy).arg(header));
    item->setData(column);
  }
  // From the keyboard the menu opens at the current row.
  QPoint place = at;
  if (grid_->currentIndex().isValid() && !grid_->viewport()->rect().contains(at))
    place = grid_->visualRect(grid_->currentIndex()).center();
  if (QAction* chosen = menu.exec(grid_->viewport()->mapToGlobal(place)))
    SortMenuClick(chosen->data().toInt());
}

void MainWindow::SortMenuClick(int column) {
  if (!file_list_shown_ || column < 0 || column >= kColumnCount) return;
  if (column == kAttrColumn) ListAgain();
  else SortByColumn(column);
}

void MainWindow::SortByColumn(int column) {
  const KeptSelection keep = SelectionToKeep();
  std::vector<std::string> keys;
  keys.reserve(model_->Rows().size());
  for (const FileRow& row : model_->Rows()) keys.push_back(SortKey(row, column));
  std::vector<size_t> order = SelectionSortOrder(keys, sort_descending_);
  grid_->setUpdatesEnabled(false);
  model_->Reorder(order);
  Reselect(keep);
  grid_->horizontalHeader()->setSortIndicator(
      column, sort_descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  grid_->setUpdatesEnabled(true);
  sort_descending_ = !sort_descending_;
}

void MainWindow::StringGrid1DblClick() {
  if (!folder_tree_ready_) {
    Refuse(Desktop::MessageKind::Error, ui::kAskSearchFolder);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  if (!file_list_shown_) {
    desktop_.Beep();
    SetStatus(ui::kAskDrawingFolder);
    return;
  }
  int row = grid_->currentIndex().row();
  if (row < 0 || static_cast<size_t>(row) >= model_->Rows().size()) return;
  const std::string& name = model_->Rows()[static_cast<size_t>(row)].Name;
  if (name.empty()) return;
  QPointer<MainWindow> window(this);
  desktop_.OpenWithAssociatedApplication(listed_folder_ + name, [window, name] {
    if (window) window->NoProgramToOpen(name);
  });
}

void MainWindow::NoProgramToOpen(const std::string& name) {
  desktop_.Beep();
  desktop_.ShowMessage(this, Desktop::MessageKind::Information, Desktop::Buttons::Ok,
                       ui::Fill(ui::kNoProgram, {DisplayText(name)}));
}

void MainWindow::Refuse(Desktop::MessageKind kind, const char* message) {
  desktop_.Beep();
  desktop_.ShowMessage(this, kind, Desktop::Buttons::Ok, message);
}

void MainWindow::Button4Click() {
  const std::string listed = listed_folder_;
  switch (CheckBatch(folder_tree_ready_, file_list_shown_, output_folder_, listed)) {
    case BatchRefusal::NoFolderTree:
      Refuse(Desktop::MessageKind::Error, ui::kAskSearchFolder);
      SetStatus(ui::kAskSearchFolder);
      return;
    case BatchRefusal::NoFileList:
      Refuse(Desktop::MessageKind::Error, ui::kNoFileList);
      return;
    case BatchRefusal::NoOutputFolder:
      Refuse(Desktop::MessageKind::Confirmation, ui::kAskOutputFolder);
      return;
    case BatchRefusal::OutputIsListedFolder:
      Refuse(Desktop::MessageKind::Confirmation, ui::kOutputIsListedFolder);
      return;
    case BatchRefusal::None:
      break;
  }
  if (desktop_.ShowMessage(this, Desktop::MessageKind::Confirmation, Desktop::Buttons::YesNo,
                           ui::kConfirmConvert) == Desktop::Answer::No) {
    SetStatus(ui::kConvertCancelled);
    return;
  }
  // A missing or read-only output folder would fail every file alike: it is said once,
  // before the batch, naming the folder. It is looked at once the user has confirmed, as
  // the folder may come back (a network share) while the question is open.
  int error = 0;
  if (const OutputFolderProblem problem = CheckOutputFolder(output_folder_, fs_, &error);
      problem != OutputFolderProblem::None) {
    desktop_.Beep();
    desktop_.ShowMessageWithDetails(this, Desktop::MessageKind::Error,
                                    OutputFolderProblemText(problem, output_folder_),
                                    problem == OutputFolderProblem::Unusable ? ErrnoText(error) : std::string());
    return;
  }

  // The selected rows in list order; without a selection the current row stands alone.
  KeptSelection chosen = SelectionToKeep();
  if (chosen.Names.empty() && !chosen.Current.empty()) chosen.Names.push_back(chosen.Current);
  StartBatch(std::move(chosen.Names));
}

void MainWindow::StartBatch(std::vector<std::string> names) {
  // A session's end may have removed the folder while the window stayed.
  fs_.MakeFolder(WithoutSeparator(paths_.TempImageFolder), 0700);
  BatchSettings settings;
  settings.ImageParent = paths_.TempImageFolder;  // each worker's images in a folder of its own there
  settings.Workers = batch_workers_;
  batch_ = std::make_unique<BatchThread>(
      std::make_unique<BatchJob>(listed_folder_, std::move(names), output_folder_, fs_, settings));
  connect(batch_.get(), &BatchThread::Progress, this, &MainWindow::ShowBatchProgress);
  connect(batch_.get(), &BatchThread::Finished, this, &MainWindow::FinishBatch);
  SetBatchControls(true);
  batch_->Start();
}

void MainWindow::ShowBatchProgress(qulonglong number, qulonglong total, const QString& status) {
  progress_->setMaximum(static_cast<int>(total));
  progress_->setValue(static_cast<int>(number));
  status_->setText(status);
}

void MainWindow::StopBatch() {
  if (!batch_) return;
  batch_->Stop();
  cancel_->setEnabled(false);
  stop_action_->setEnabled(false);
}

void MainWindow::FinishBatch() {
  const BatchSummary summary = batch_->Job().Summary();
  batch_.reset();
  SetBatchControls(false);
  SetStatus(QString::fromStdString(BatchResultText(summary)));
  emit BatchFinished();
  if (close_after_batch_) {
    close();
    return;
  }
  if (BatchNeedsReport(summary)) {
    desktop_.Beep();
    desktop_.ShowMessageWithDetails(this, Desktop::MessageKind::Error,
                                    FailureListText(summary, kFailuresInBox), FailureDetails(summary));
  }
}

// While a batch runs its controls are disabled rather than busy: a click on them is dropped
// at once instead of waiting to run after the batch, on a list that may have changed.
void MainWindow::SetBatchControls(bool running) {
  for (QWidget* widget : idle_widgets_) widget->setEnabled(!running);
  for (QAction* action : idle_actions_) action->setEnabled(!running);
  stop_action_->setEnabled(running);
  cancel_->setEnabled(running);
  if (running) {
    progress_->setRange(0, 0);  // busy until the plan is made and the first file starts
    progress_->show();
    cancel_->show();
    cancel_->setFocus();
  } else {
    // Not the tree: a tree taking the focus without a current folder would make one and
    // list it over the batch's result.
    grid_->setFocus();
    progress_->hide();
    cancel_->hide();
  }
}

}  // namespace kelvoran
