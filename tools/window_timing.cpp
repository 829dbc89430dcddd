// Times the window itself on the offscreen platform, without Qt Test: the listing of a
// folder (from the folder chosen in the tree to the list shown and painted) and a batch
// through the convert button (from the press to the batch's end).
//   QT_QPA_PLATFORM=offscreen kelvoran-window-timing FOLDER [OUTPUT_FOLDER]
// FOLDER is listed with the filter "全てのファイル(*.*)"; with OUTPUT_FOLDER every listed
// row is then converted into it. The dialogs are answered by the program (Yes, and the
// folders given), so only the window's own work is timed.

#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "app/desktop.h"
#include "app/main_window.h"
#include "util/file_io.h"
#include "util/file_system.h"
#include "util/temporary_folder.h"

namespace {

using namespace kelvoran;

class AnsweringDesktop : public Desktop {
 public:
  void Beep() override {}
  Answer ShowMessage(QWidget*, MessageKind, Buttons buttons, const std::string& text) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
  }
  void ShowMessageWithDetails(QWidget*, MessageKind, const std::string& text, const std::string&) override {
    std::fprintf(stderr, "box: %s\n", text.c_str());
  }
  std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override {
    if (Folders.empty()) return std::nullopt;
    std::string folder = Folders.front();
    Folders.pop_front();
    return folder;
  }
  void OpenWithAssociatedApplication(const std::string&, std::function<void()>) override {}
  bool EscapeHeld() override { return false; }
  void ProcessPendingEvents() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

  std::deque<std::string> Folders;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kelvoran-window-timing FOLDER [OUTPUT_FOLDER]\n");
    return 2;
  }
  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string parent = FolderOf(folder), name = NameOf(folder);

  std::string program = TemporaryFolder() + "kelvoran-window-timing-XXXXXX";
  if (!SystemFileSystem().MakeTemporaryFolder(program)) return 1;
  AnsweringDesktop desktop;
  int status = 0;
  {
    MainWindow window(desktop, WithSlash(program), SystemFileSystem());
    window.show();
    app.processEvents();
    desktop.Folders.push_back(parent);
    window.MnuFileSFolderClick();
    auto* tree = window.findChild<QTreeWidget*>("TreeView1");
    auto* grid = window.findChild<QTableView*>("StringGrid1");
    QList<QTreeWidgetItem*> nodes = tree->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    if (nodes.isEmpty()) {
      std::fprintf(stderr, "%s is not in the tree of %s\n", name.c_str(), parent.c_str());
      return 1;
    }
    auto start = std::chrono::steady_clock::now();
    if (tree->currentItem() == nodes.front())
      window.TreeView1Click();
    else
      tree->setCurrentItem(nodes.front());
    app.processEvents();  // the list painted
    std::printf("listing: %d rows in %.3f s (%s)\n", grid->model()->rowCount(), Seconds(start),
                window.StatusText().toUtf8().constData());

    if (argc == 3) {
      desktop.Folders.push_back(WithSlash(argv[2]));
      window.Button3Click();
      grid->selectAll();
      QEventLoop loop;
      QObject::connect(&window, &MainWindow::BatchFinished, &loop, &QEventLoop::quit);
      start = std::chrono::steady_clock::now();
      window.Button4Click();
      if (window.BatchRunning()) loop.exec();
      std::printf("batch: %.3f s (%s)\n", Seconds(start), window.StatusText().toUtf8().constData());
    }
    window.close();
  }
  RemoveTree(WithSlash(program), SystemFileSystem());
  return status;
}
