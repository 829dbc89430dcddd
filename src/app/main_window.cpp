#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "app/application.h"
#include "app/batch_convert.h"
#include "app/batch_report.h"
#include "app/batch_thread.h"
#include "app/display_name.h"
#include "app/file_list.h"
#include "app/file_list_model.h"
#include "app/folder_box.h"
#include "app/folder_tree_view.h"
#include "app/messages.h"
#include "app/packing_preview.h"
#include "app/open_paths.h"
#include "app/window_placement.h"
#include "conversion/output_file.h"
#include "util/file_io.h"

namespace kelvoran {

namespace {

constexpr const char* kFileTypeTexts[kFileTypeCount] = {"全てのファイル(*.*)", "*.JW?", "*.JWW",
                                                        "*.JWS", "*.JWC", "*.JWK"};
constexpr const char* kFileTypeMenuTexts[kFileTypeCount] = {
    "全てのファイル(*.*) (&0)", "(*.jw?) (&1)", "(*.jww) (&2)",
    "(*.jws) (&3)",            "(*.jwc) (&4)", "(*.jwk) (&5)"};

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
  edit1_ = new SearchFolderBox(fs_, panel2);
  edit1_->setObjectName("Edit1");
  edit1_->setPlaceholderText(QString::fromUtf8(ui::kSearchFolderPlaceholder));
  // Tab stops here too, so the folder can be read and the dialog opened (Return or Space)
  // without a mouse; a click opens the dialog and needs no focus.
  edit1_->setFocusPolicy(Qt::TabFocus);
  strip->addWidget(edit1_);
  left->addWidget(panel2);
  tree_ = new FolderTreeView(fs_, panel1_);
  tree_->setObjectName("TreeView1");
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
  edit2_ = new FolderBox(fs_, panel4);
  edit2_->setObjectName("Edit2");
  edit2_->setGeometry(88, 24, 273, 20);
  button3_ = new QPushButton(QString::fromUtf8(ui::kButtonBrowse), panel4);
  button3_->setObjectName("Button3");
  button3_->setGeometry(368, 24, 33, 22);
  button4_ = new QPushButton(QString::fromUtf8(ui::kButtonConvert), panel4);
  button4_->setObjectName("Button4");
  button4_->setGeometry(408, 2, 75, 44);
  button4_->setFont(GothicFont(false, 19));
  right->addWidget(panel4);

  grid_ = new FileListView(GothicFont(true, 13), panel3);
  grid_->setObjectName("StringGrid1");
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
  const FileRow* row = grid_->SoleSelectedRow();
  if (row != nullptr && FormatForFileName(row->Name) != nullptr)
    preview_->Show(listed_folder_ + row->Name, DisplayName(row->Name));
  else
    preview_->Show({}, {});
}

void MainWindow::ConnectWidgets() {
  connect(edit1_, &SearchFolderBox::Clicked, this, &MainWindow::MnuFileSFolderClick);
  connect(edit1_, &FolderBox::FolderDropped, this,
          [this](const std::string& folder) { FolderDropped(false, folder); });
  connect(edit2_, &FolderBox::FolderDropped, this,
          [this](const std::string& folder) { FolderDropped(true, folder); });
  connect(tree_, &FolderTreeView::FolderDropped, this,
          [this](const std::string& folder) { FolderDropped(false, folder); });
  connect(tree_, &FolderTreeView::Clicked, this, &MainWindow::TreeView1Click);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current != nullptr && FolderTreeReady()) tree_->ShowTreeItem(current);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, &MainWindow::TreeView1Change);
  connect(combo_, &QComboBox::activated, this, &MainWindow::ComboBox1Change);
  connect(button3_, &QPushButton::clicked, this, &MainWindow::Button3Click);
  connect(button4_, &QPushButton::clicked, this, &MainWindow::Button4Click);
  connect(cancel_, &QPushButton::clicked, this, &MainWindow::StopBatch);
  connect(grid_, &QWidget::customContextMenuRequested, this, &MainWindow::StringGrid1ContextMenu);
  connect(grid_, &FileListView::Opened, this, &MainWindow::StringGrid1DblClick);
  connect(grid_, &FileListView::HeaderPressed, this, &MainWindow::StringGrid1MouseDown);
  stop_action_ = new QAction(this);
  stop_action_->setShortcut(Qt::Key_Escape);
  stop_action_->setEnabled(false);
  addAction(stop_action_);
  connect(stop_action_, &QAction::triggered, this, &MainWindow::StopBatch);
  idle_widgets_ = {edit1_, tree_, combo_, edit2_, button3_, button4_, grid_};
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::PreviewSelection);
  connect(grid_->Model(), &QAbstractItemModel::modelReset, this, &MainWindow::PreviewSelection);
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
  if (state_.Life == WindowState::LifeStage::Built) {
    state_.Life = WindowState::LifeStage::Shown;
    FormShow();
  }
  QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (batch_) {
    // The window closes once the file under way is finished (see FinishBatch).
    event->ignore();
    if (state_.Closing == WindowState::PendingClose::AfterBatch ||
        desktop_.ShowMessage(this, Desktop::MessageKind::Confirmation, Desktop::Buttons::YesNo,
                             ui::kConfirmStopBatchAndExit) != Desktop::Answer::Yes)
      return;
    if (batch_) {
      state_.Closing = WindowState::PendingClose::AfterBatch;
      StopBatch();
      return;
    }
    // The batch ended while the question was open: nothing is left to wait for.
  }
  if (state_.Search != WindowState::SearchState::Idle) {
    event->ignore();
    state_.Search = WindowState::SearchState::Stopping;
    state_.Closing = WindowState::PendingClose::AfterSearch;
    return;
  }
  if (state_.Life != WindowState::LifeStage::Closed) {
    state_.Life = WindowState::LifeStage::Closed;
    FormClose();
  }
  event->accept();
}

// The conversion owns its documents and layer tables for the length of one file, so
// there is nothing to clear or create here beyond the window's own state.
void MainWindow::FormShow() {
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
  ApplySettings(settings);
  SetStatus(StoredFoldersMissing(stored_search, settings_.OutputFolder, fs_));
}

void MainWindow::ApplySettings(const WindowSettings& settings) {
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
  settings_ = settings;
  // An index outside the six entries selects none of them; the list then shows all files.
  combo_->setCurrentIndex(settings.FileType >= 0 && settings.FileType < kFileTypeCount
                              ? settings.FileType
                              : -1);
  edit2_->setText(DisplayName(settings_.OutputFolder));
}

void MainWindow::FormClose() {
  fs_.RemoveFolder(WithoutSeparator(paths_.TempImageFolder));  // only when empty; a failure is of no concern
  SaveSettingsNow();
}

void MainWindow::SaveSession() {
  if (state_.Life != WindowState::LifeStage::Shown) return;
  if (!batch_) fs_.RemoveFolder(WithoutSeparator(paths_.TempImageFolder));
  SaveSettingsNow();
}

void MainWindow::EndSession() {
  batch_.reset();  // stops it and waits for the file under way
  if (state_.Search == WindowState::SearchState::Running) state_.Search = WindowState::SearchState::Stopping;
  if (state_.Life != WindowState::LifeStage::Shown) return;
  state_.Life = WindowState::LifeStage::Closed;
  FormClose();
}

WindowSettings MainWindow::CurrentSettings() const {
  WindowSettings settings = settings_;
  settings.Left = x();
  settings.Top = y();
  settings.Width = width();
  settings.Height = height();
  settings.Panel1Width = panel1_->width();
  for (int c = 0; c < kColumnCount; ++c)
    settings.ColumnWidths[static_cast<size_t>(c)] = grid_->horizontalHeader()->sectionSize(c);
  settings.FileType = combo_->currentIndex();
  return settings;
}

void MainWindow::SaveSettingsNow() { SaveSettings(paths_.IniPath, CurrentSettings(), fs_); }

void MainWindow::Button3Click() {
  std::optional<std::string> chosen =
      desktop_.ChooseFolder(this, ui::kOutputFolderDialogTitle, settings_.OutputFolder);
  if (!chosen) return;
  settings_.OutputFolder = FolderOf(*chosen);
  edit2_->setText(DisplayName(settings_.OutputFolder));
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
      desktop_.ChooseFolder(this, ui::kSearchFolderDialogTitle, settings_.SearchFolder);
  if (!chosen) return;
  settings_.SearchFolder = FolderOf(*chosen);
  edit1_->setText(DisplayName(settings_.SearchFolder));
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
  const KeptSelection keep = grid_->SelectionToKeep();
  BuildFolderTree();
  if (FolderTreeReady() && !listed.empty() && tree_->MakeFolderCurrent(listed) != nullptr)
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
    settings_.SearchFolder = request.Folder;
    edit1_->setText(DisplayName(settings_.SearchFolder));
    BuildFolderTree();
    if (FolderTreeReady() && tree_->MakeFolderCurrent(request.Folder) != nullptr) {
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
    settings_.OutputFolder = folder;
    edit2_->setText(DisplayName(settings_.OutputFolder));
    return;
  }
  settings_.SearchFolder = folder;
  edit1_->setText(DisplayName(settings_.SearchFolder));
  BuildFolderTree();
}

void MainWindow::BuildFolderTree() {
  SetStatus(ui::kFolderSearchRunning);
  if (!DirectoryExists(settings_.SearchFolder, fs_)) {
    desktop_.Beep();
    desktop_.ShowMessage(this, Desktop::MessageKind::Information, Desktop::Buttons::Ok,
                         ui::kSearchDriveNotReady);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  grid_->Clear();
  listed_folder_.clear();
  state_.Tree = WindowState::TreeState::None;
  tree_->setEnabled(false);
  tree_->clear();

  BeginSearch();
  SearchHooks hooks;
  hooks.EscapeHeld = [this] { return SearchStopped(); };
  hooks.ProcessPendingEvents = [this] { desktop_.ProcessPendingEvents(); };
  hooks.FoldersFound = [this](int count) {
    status_->setText(QString::fromUtf8(ui::kFolderSearchRunning) +
                     QString::fromUtf8(ui::kFoldersFound).arg(count));
  };
  const bool interrupted = kelvoran::BuildFolderTree(settings_.SearchFolder, tree_->Folders(), hooks, fs_);
  tree_->Fill();

  tree_->setEnabled(true);
  SetStatus(interrupted ? QString::fromUtf8(ui::kFolderSearchInterrupted) : QString());
  if (tree_->Folders().Count() > 0)
    state_.Tree = interrupted ? WindowState::TreeState::Partial : WindowState::TreeState::Whole;
  EndSearch();
}

// The searches block the window; the cursor says so. A close request meanwhile (the
// window's close button still works while a search lets events through) stops the search
// and closes the window once it has returned.
void MainWindow::BeginSearch() {
  state_.Search = WindowState::SearchState::Running;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::EndSearch() {
  QGuiApplication::restoreOverrideCursor();
  state_.Search = WindowState::SearchState::Idle;
  if (state_.Closing == WindowState::PendingClose::AfterSearch)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool MainWindow::SearchStopped() {
  return desktop_.EscapeHeld() || state_.Search == WindowState::SearchState::Stopping;
}

void MainWindow::ListFiles(const std::string& folder) {
  ListFiles(folder, folder == listed_folder_ ? grid_->SelectionToKeep() : KeptSelection{});
}

void MainWindow::ListFiles(const std::string& folder, const KeptSelection& keep) {
  SetStatus(QString::fromUtf8(ui::kListingRunning).arg(DisplayName(folder)));
  grid_->Clear();
  listed_folder_ = folder;

  BeginSearch();
  FileListing listing = kelvoran::ListFiles(folder, combo_->currentIndex(), grid_->ListingSizeWidth(),
                                            [this] { return SearchStopped(); }, fs_);
  const size_t count = listing.Rows.size();
  grid_->ShowListing(std::move(listing.Rows), keep);

  if (listing.Error != 0) {
    // A folder deleted or renamed since the tree was built goes from the tree; one that
    // is there but cannot be read stays, as its rights may be given back.
    const QString reason = QString::fromStdString(ErrnoText(listing.Error));
    desktop_.Beep();
    if ((listing.Error == ENOENT || listing.Error == ENOTDIR) && !tree_->IsRoot(folder)) {
      SetStatus(QString::fromUtf8(ui::kFolderVanished).arg(DisplayName(folder), reason));
      // Not at once: the tree may be inside the click or key that made the node current.
      QMetaObject::invokeMethod(this, [this, folder] { tree_->DropVanishedFolder(folder); }, Qt::QueuedConnection);
    } else {
      SetStatus(QString::fromUtf8(ui::kFolderUnreadable).arg(DisplayName(folder), reason));
    }
  } else if (listing.Interrupted) {
    SetStatus(ui::kListingInterrupted);
  } else {
    SetStatus(QString::fromUtf8(ui::kListingDone).arg(QString::number(count), DisplayName(folder)));
  }
  EndSearch();
}

// The tree's current folder, which is the listed one unless a listing was never asked for.
void MainWindow::ListAgain() {
  if (QTreeWidgetItem* node = tree_->currentItem()) ListFiles(tree_->NodePath(node));
}

void MainWindow::TreeView1Click() {
  if (!FolderTreeReady()) {
    Refuse(Desktop::MessageKind::Error, ui::kAskSearchFolder);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  ListAgain();
}

// While a tree is built its nodes come and go; the list waits for the finished tree.
void MainWindow::TreeView1Change(QTreeWidgetItem* current) {
  if (FolderTreeReady() && current != nullptr) ListFiles(tree_->NodePath(current));
}

void MainWindow::ComboBox1Change() {
  if (FolderTreeReady() && tree_->currentItem() != nullptr) TreeView1Click();
}

void MainWindow::SelectFileType(int index) {
  combo_->setCurrentIndex(index);
  if (FolderTreeReady()) TreeView1Click();
}

void MainWindow::StringGrid1MouseDown(int x, int y) {
  if (!FileListShown() || y >= grid_->horizontalHeader()->height()) return;
  int column = grid_->ColumnUnderHeader(x);
  if (column < 0) return;
  if (column == kAttrColumn) {
    ListAgain();  // back to the order of the listing; the direction stays
    return;
  }
  grid_->SortByColumn(column);
}

void MainWindow::StringGrid1ContextMenu(const QPoint& at) {
  if (!FileListShown()) return;
  const int column = grid_->ChooseSortColumn(at);
  if (column >= 0) SortMenuClick(column);
}

void MainWindow::SortMenuClick(int column) {
  if (!FileListShown() || column < 0 || column >= kColumnCount) return;
  if (column == kAttrColumn) ListAgain();
  else grid_->SortByColumn(column);
}

void MainWindow::StringGrid1DblClick() {
  if (!FolderTreeReady()) {
    Refuse(Desktop::MessageKind::Error, ui::kAskSearchFolder);
    SetStatus(ui::kAskSearchFolder);
    return;
  }
  if (!FileListShown()) {
    desktop_.Beep();
    SetStatus(ui::kAskDrawingFolder);
    return;
  }
  const FileRow* row = grid_->CurrentRow();
  if (row == nullptr || row->Name.empty()) return;
  const std::string name = row->Name;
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
  switch (CheckBatch(FolderTreeReady(), FileListShown(), settings_.OutputFolder, listed)) {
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
  if (const OutputFolderProblem problem = CheckOutputFolder(settings_.OutputFolder, fs_, &error);
      problem != OutputFolderProblem::None) {
    desktop_.Beep();
    desktop_.ShowMessageWithDetails(this, Desktop::MessageKind::Error,
                                    OutputFolderProblemText(problem, settings_.OutputFolder),
                                    problem == OutputFolderProblem::Unusable ? ErrnoText(error) : std::string());
    return;
  }

  // The selected rows in list order; without a selection the current row stands alone.
  KeptSelection chosen = grid_->SelectionToKeep();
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
      std::make_unique<BatchJob>(listed_folder_, std::move(names), settings_.OutputFolder, fs_, settings));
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
  if (state_.Closing == WindowState::PendingClose::AfterBatch) {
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
