#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/desktop.h"
#include "app/file_list_view.h"
#include "app/window_settings.h"
#include "conversion/convert.h"
#include "util/file_system.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;

namespace kelvoran {

class BatchThread;
class FolderBox;
class FolderTreeView;
class PackingPreviewPane;
class SearchFolderBox;

// The program's one window: folder tree on the left, file type, output folder, convert
// button and file list on the right, status line below. It builds its controls, wires
// them to the handlers named after the control and event, and keeps the window state
// those handlers share; the two views own their keys, selection, scrolling and drops,
// and listing, sorting, settings and conversion live in plain classes.
// Widgets carry their control names as object names (Edit1, TreeView1, StringGrid1, ...).
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // program_folder is the folder of the program file; the settings file and the folder
  // for bound images are found from it (see ResolveAppPaths). Batches read and write
  // through fs.
  MainWindow(Desktop& desktop, std::string program_folder, FileSystem& fs, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool FolderTreeReady() const { return state_.Tree != WindowState::TreeState::None; }
  bool FileListShown() const { return grid_->Shown(); }
  bool SortDescending() const { return grid_->SortDescending(); }
  bool SearchInterrupted() const { return state_.Tree == WindowState::TreeState::Partial; }
  const std::string& SearchFolder() const { return settings_.SearchFolder; }
  const std::string& OutputFolder() const { return settings_.OutputFolder; }
  const AppPaths& Paths() const { return paths_; }
  QString StatusText() const;
  bool BatchRunning() const { return batch_ != nullptr; }
  // The most files a batch converts side by side; 0 (the default): one per core.
  void SetBatchWorkers(int workers) { batch_workers_ = workers; }

  void FormShow();
  void FormClose();
  // The files and folders the program was started with (see PlanOpen): a folder becomes
  // the search folder and is listed; files are listed in their folder and selected, ready
  // to convert. Call once the window is shown.
  void OpenPaths(const std::vector<std::string>& paths);
  // The desktop session asks the program to save its state (commitDataRequest): settings
  // are written, and the temporary folder removed unless a batch uses it.
  void SaveSession();
  // The session ends or the program is told to stop (SIGTERM): a running batch stops
  // after its file under way, then all is saved and removed as at a close, asking nothing.
  void EndSession();
  void Button3Click();
  void MnuExitClick();
  void MnuFileSFolderClick();
  // 再表示 (F5): builds the tree of the search folder shown again; without one it asks
  // for one as 検索フォルダの指定 does.
  void MnuFileRefreshClick();
  void TreeView1Click();
  // The tree's current folder changed, by mouse or keyboard: the list follows it.
  void TreeView1Change(QTreeWidgetItem* current);
  void ComboBox1Change();
  void MnuFileType0Click() { SelectFileType(0); }
  void MnuFileType1Click() { SelectFileType(1); }
  void MnuFileType2Click() { SelectFileType(2); }
  void MnuFileType3Click() { SelectFileType(3); }
  void MnuFileType4Click() { SelectFileType(4); }
  void MnuFileType5Click() { SelectFileType(5); }
  // x, y in the coordinates of the list's header.
  void StringGrid1MouseDown(int x, int y);
  void StringGrid1DblClick();
  // The list's context menu, a header click by another way: column 5 lists again in the
  // enumeration's order, any other sorts as a click on its header would.
  void StringGrid1ContextMenu(const QPoint& at);
  void SortMenuClick(int column);
  void Button4Click();
  // The cancel button beside the progress bar, and Escape while a batch runs: no further
  // file is started, the one under way is finished.
  void StopBatch();

 signals:
  void BatchFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the window is in the middle of. The handlers ask it, never a widget's look: a
  // tree may be on screen half built, and a close may have to wait for a search or a
  // batch to return.
  struct WindowState {
    enum class LifeStage { Built, Shown, Closed };  // Closed: saved and cleaned up, once
    enum class TreeState {
      None,     // no tree yet, or one being built
      Whole,    // every folder below the search folder
      Partial,  // the search was stopped by Escape; what it found is shown
    };
    enum class SearchState {
      Idle,
      Running,   // a folder search or a listing is on the stack
      Stopping,  // the user closes the window or the session ends: the search gives up
    };
    enum class PendingClose { No, AfterSearch, AfterBatch };  // a close that waits
    LifeStage Life = LifeStage::Built;
    TreeState Tree = TreeState::None;
    SearchState Search = SearchState::Idle;
    PendingClose Closing = PendingClose::No;
  };

  void BuildWidgets();
  void BuildStatusBar();
  void BuildFolderPane();
  void BuildListPane();
  void ConnectWidgets();
  void BuildMenus();
  // The settings go into the window at its first show and come out of it at its close.
  void ApplySettings(const WindowSettings& settings);
  WindowSettings CurrentSettings() const;
  void SaveSettingsNow();
  void SetStatus(const QString& text);
  void SetStatus(const char* utf8) { SetStatus(QString::fromUtf8(utf8)); }

  using KeptSelection = FileListView::KeptSelection;

  void BuildFolderTree();
  void BeginSearch();
  void EndSearch();
  // Polled by a search between entries: Escape held, or the window closing.
  bool SearchStopped();
  // Listing the folder that is listed already keeps its selection.
  void ListFiles(const std::string& folder);
  void ListFiles(const std::string& folder, const KeptSelection& keep);
  void ListAgain();
  // A folder dragged from a file manager: the output folder when dropped on its box,
  // otherwise the search folder, whose tree is then built.
  void FolderDropped(bool onto_output, const std::string& folder);
  void NoProgramToOpen(const std::string& name);
  void SelectFileType(int index);
  void Refuse(Desktop::MessageKind kind, const char* message);
  void StartBatch(std::vector<std::string> names);
  void ShowBatchProgress(qulonglong number, qulonglong total, const QString& status);
  void FinishBatch();
  void SetBatchControls(bool running);
  void PreviewSelection();

  Desktop& desktop_;
  FileSystem& fs_;
  std::string program_folder_;
  AppPaths paths_;
  WindowState state_;
  // What the settings file gives and takes beyond the widgets: the two folders and the
  // last file name as they were loaded, and then as the user sets them. The geometry and
  // the file type are the widgets' own, read from them when the settings are saved.
  WindowSettings settings_;
  // The folder whose files the list shows; the batch, the double click and the check that
  // output and source differ all take it from here, never from the tree's highlight.
  std::string listed_folder_;
  std::unique_ptr<BatchThread> batch_;
  int batch_workers_ = 0;  // 0: the engine's own count, one per core

  QLabel* status_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QWidget* panel1_ = nullptr;
  SearchFolderBox* edit1_ = nullptr;
  FolderTreeView* tree_ = nullptr;
  QComboBox* combo_ = nullptr;
  FolderBox* edit2_ = nullptr;
  QPushButton* button3_ = nullptr;
  QPushButton* button4_ = nullptr;
  FileListView* grid_ = nullptr;
  PackingPreviewPane* preview_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QAction* stop_action_ = nullptr;
  // What a running batch disables, so that no click waits in the queue for its end.
  std::vector<QWidget*> idle_widgets_;
  std::vector<QAction*> idle_actions_;
};

}  // namespace kelvoran
