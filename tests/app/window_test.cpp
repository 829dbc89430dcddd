// The main window driven through its real widgets on the offscreen platform, with the
// desktop's dialogs answered by a script.
#ifndef _WIN32
#include <csignal>
#endif

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTranslator>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "app/application.h"
#include "app/main_window.h"
#include "app/packing_preview.h"
#include "app/qt_path.h"
#include "app/session_end.h"
#include "app/window_settings.h"
#include "test_support.h"
#include "util/ini.h"

namespace kelvoran {

using Kind = Desktop::MessageKind;
using testing::Exists;
using testing::ReadFile;

namespace {

const std::string kAskSearchFolder = "検索フォルダを指定して下さい。";

// One run of the program: a program folder of its own and a window over it.
class Run {
 public:
  explicit Run(const std::string& program_folder) : program_(program_folder) {}
  ~Run() {
    fs.Release();  // a batch held at the gate must end before its window can go
    window_.reset();
  }

  MainWindow& Start() {
    window_ = std::make_unique<MainWindow>(desktop, program_, fs);
    window_->show();
    (void)QTest::qWaitForWindowExposed(window_.get());
    return *window_;
  }
  MainWindow& Window() { return *window_; }
  void Close() { window_->close(); }

  template <typename T>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", name);
    return found;
  }
  QTableView* Grid() { return Find<QTableView>("StringGrid1"); }
  QTreeWidget* Tree() { return Find<QTreeWidget>("TreeView1"); }
  QString Status() { return window_->StatusText(); }

  // Picks the search folder through the box above the tree.
  // An empty optional cancels the dialog.
  void ChooseSearchFolder(const std::optional<std::string>& folder) {
    desktop.Folders.push_back(folder);
    QTest::mouseClick(Find<QLineEdit>("Edit1"), Qt::LeftButton);
  }
  void ChooseOutputFolder(const std::optional<std::string>& folder) {
    desktop.Folders.push_back(folder);
    Find<QPushButton>("Button3")->click();
  }
  // On the node's label, near its start: the one column is as wide as the widest label, so
  // its middle may lie beyond the pane. Without an item the click lands on the tree's empty
  // space.
  void ClickNode(QTreeWidgetItem* item) {
    QPoint at(5, 5);
    if (item != nullptr) {
      const QRect rect = Tree()->visualItemRect(item);
      at = QPoint(rect.left() + 10, rect.center().y());
    }
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
  }
  QTreeWidgetItem* Node(const QString& name) {
    QList<QTreeWidgetItem*> found = Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void ClickHeader(int column) {
    QHeaderView* header = Grid()->horizontalHeader();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
              header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    QRect cell = Grid()->visualRect(Grid()->model()->index(row, 0));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, cell.center());
  }
  void Convert() { Find<QPushButton>("Button4")->click(); }
  // A drag of one path from a file manager onto the widget, dropped when the widget
  // accepts it: whether it was accepted.
  static bool DropPath(QWidget* target, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
    return true;
  }
  void WaitForBatch() {
    if (!window_->BatchRunning()) return;
    QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
    QVERIFY(finished.wait(60000));
  }
  // 変換, confirmed unless the script answers otherwise, and the batch's end.
  void ConvertAndWait() {
    Convert();
    WaitForBatch();
  }

  // The way to most tests' list: the window started, the search folder chosen, one of
  // its folders clicked, and the output folder set when one is given.
  MainWindow& StartListing(const std::string& search, const QString& node,
                           const std::optional<std::string>& output = std::nullopt) {
    Start();
    ChooseSearchFolder(search);
    ClickNode(Node(node));
    if (output) ChooseOutputFolder(*output);
    return *window_;
  }
  // Rows first to last, as a click on the first and a Shift+click on the last choose them.
  void SelectRows(int first, int last) {
    ClickRow(first);
    ClickRow(last, Qt::ShiftModifier);
  }

  QString Cell(int row, int column) {
    return Grid()->model()->index(row, column).data().toString();
  }
  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < Grid()->model()->rowCount(); ++row) texts << Cell(row, column);
    return texts;
  }

  testing::ScriptedDesktop desktop;
  testing::GateFileSystem fs;

 private:
  std::string program_;
  std::unique_ptr<MainWindow> window_;
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string IniValue(const std::string& ini, const char* section, const char* key) {
  return IniReadString(section, key, 512, ini, SystemFileSystem()).second;
}

std::string IniValueWhole(const std::string& ini, const char* section, const char* key) {
  IniFile file;
  LoadIniFile(ini, file, SystemFileSystem());
  return file.Read(section, key).second;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartShowsTheDesignedWindowAndCloseWritesEveryKey() {
    testing::Scratch scratch;
    std::string program = scratch.Folder("bin");
    Run run(program);
    MainWindow& window = run.Start();
    QCOMPARE(window.windowTitle(), U("Kelvoran Ver.1.01"));
    QCOMPARE(window.pos(), QPoint(190, 109));
    QCOMPARE(window.size(), QSize(696, 478));
    QCOMPARE(run.Find<QComboBox>("ComboBox1")->currentText(), U("全てのファイル(*.*)"));
    QVERIFY(run.Find<QLineEdit>("Edit1")->text().isEmpty());
    QCOMPARE(run.Find<QLineEdit>("Edit1")->placeholderText(), U("クリックして検索フォルダを指定"));
    QCOMPARE(run.Grid()->model()->headerData(1, Qt::Horizontal).toString(), U("Bytes"));
    QVERIFY(run.Find<QLineEdit>("Edit2")->text().isEmpty());
    QCOMPARE(run.Status(), U("検索フォルダを指定して下さい。"));
    QVERIFY(Exists(program + "TEMP"));

    run.ChooseSearchFolder(std::nullopt);  // cancelled: nothing changes
    QCOMPARE(run.desktop.FolderTitles.back(), std::string("検索フォルダの指定"));
    QCOMPARE(run.desktop.FolderStarts.back(), program);
    QVERIFY(!window.FolderTreeReady());

    run.Close();
    QVERIFY(!Exists(program + "TEMP"));
    std::string ini = ReadFile(program + "kelvoran.ini");
    size_t form = ini.find("[Form]"), comp = ini.find("[Comp]"), set = ini.find("[Set]");
    QVERIFY(form < comp && comp < set && set != std::string::npos);
    for (const char* key : {"F1_X=190", "F1_Y=109", "F1_W=696", "F1_H=478", "F1P1=160", "F1S0=",
                            "F1S1=", "F1S2=", "F1S3=", "F1S4=", "F1S5=", "FNAM=", "FTYP=0"})
      QVERIFY2(ini.find(std::string("\n") + key) != std::string::npos, key);
    QCOMPARE(IniValue(program + "kelvoran.ini", "Set", "FLD1"), program);
    QVERIFY(ini.find("\nFLD2=") != std::string::npos);
  }

  void storedSettingsApplyAndTheOutputFolderSurvivesARestart() {
    testing::Scratch scratch;
    std::string program = scratch.Folder("bin");
    std::string search = scratch.Folder("drawings"), out = scratch.Folder("out");
    scratch.File("bin/kelvoran.ini",
                 "[Form]\r\nF1_X=20\r\nF1_Y=30\r\nF1_W=800\r\nF1_H=500\r\n"
                 "[Comp]\r\nF1P1=200\r\nF1S0=150\r\nF1S1=abc\r\nF1S3=90\r\n"
                 "[Set]\r\nFLD1=" + search + "\r\nFNAM=last.jww\r\nFTYP=3\r\n");
    {
      Run run(program);
      MainWindow& window = run.Start();
      QCOMPARE(window.pos(), QPoint(20, 30));
      QCOMPARE(window.size(), QSize(800, 500));
      QCOMPARE(run.Find<QSplitter>("Splitter1")->sizes().front(), 200);
      QHeaderView* header = run.Grid()->horizontalHeader();
      QCOMPARE(header->sectionSize(0), 150);
      // A malformed number counts as 0, and no column is narrower than can be seen.
      QCOMPARE(header->sectionSize(1), kMinColumnWidth);
      QCOMPARE(header->sectionSize(3), 90);
      QCOMPARE(run.Find<QComboBox>("ComboBox1")->currentText(), U("*.JWS"));

      run.ChooseOutputFolder(out);
      QCOMPARE(run.desktop.FolderTitles.back(), std::string("保存先フォルダの指定"));
      QCOMPARE(run.Find<QLineEdit>("Edit2")->text(), QString::fromStdString(out));
      run.ChooseSearchFolder(std::nullopt);
      QCOMPARE(run.desktop.FolderStarts.back(), search);
      auto* splitter = run.Find<QSplitter>("Splitter1");
      splitter->setSizes({240, splitter->sizes().back() - 40});  // the user drags it
      run.Close();
    }
    std::string ini = program + "kelvoran.ini";
    QCOMPARE(IniValue(ini, "Set", "FLD2"), out);
    QCOMPARE(IniValue(ini, "Set", "FNAM"), std::string("last.jww"));
    QCOMPARE(IniValue(ini, "Set", "FTYP"), std::string("3"));
    QCOMPARE(IniValue(ini, "Comp", "F1S0"), std::string("150"));
    QCOMPARE(IniValue(ini, "Comp", "F1P1"), std::string("240"));

    Run next(program);
    next.Start();
    QCOMPARE(next.Find<QSplitter>("Splitter1")->sizes().front(), 240);
    QCOMPARE(next.Find<QLineEdit>("Edit2")->text(), QString::fromStdString(out));
    next.ChooseOutputFolder(std::nullopt);  // starts in the folder shown, cancelling keeps it
    QCOMPARE(next.desktop.FolderStarts.back(), out);
    QCOMPARE(next.Window().OutputFolder(), out);
  }

  // Folders past 511 bytes (here about 180 Japanese characters) come back whole; a stored
  // folder that is not there is said so at start, and still shown, rather than replaced.
  void storedFoldersComeBackWholeOrAreSaidMissing_data() {
    QTest::addColumn<bool>("search_there");
    QTest::addColumn<bool>("output_there");
    QTest::addColumn<QString>("status");
    QTest::newRow("both there") << true << true << U("検索フォルダを指定して下さい。");
    QTest::newRow("search folder gone") << false << true << U("前回の検索フォルダ「%1」が見つかりません。");
    QTest::newRow("both gone") << false << false
                               << U("前回の検索フォルダ「%1」が見つかりません。　保存先フォルダ「%2」が見つかりません。");
  }
  void storedFoldersComeBackWholeOrAreSaidMissing() {
    QFETCH(bool, search_there);
    QFETCH(bool, output_there);
    QFETCH(QString, status);
    testing::Scratch scratch;
    std::string program = scratch.Folder("bin");
    std::string deep;
    while (deep.size() < 540) deep += "共有設計図面フォルダ/";
    deep.pop_back();
    const std::string search = scratch.Path() + deep + "/検索/", out = scratch.Path() + deep + "/出力/";
    QVERIFY(out.size() > 529);
    if (search_there) scratch.Folder(deep + "/検索");
    if (output_there) scratch.Folder(deep + "/出力");
    scratch.File("bin/kelvoran.ini", "[Set]\r\nFLD1=" + search + "\r\nFLD2=" + out + "\r\n");
    {
      Run run(program);
      MainWindow& window = run.Start();
      status.replace("%1", QString::fromStdString(search)).replace("%2", QString::fromStdString(out));
      QCOMPARE(run.Status(), status);
      QCOMPARE(run.Find<QLineEdit>("Edit1")->text(), QString::fromStdString(search));
      QCOMPARE(run.Find<QLineEdit>("Edit2")->text(), QString::fromStdString(out));
      QCOMPARE(window.OutputFolder(), out);
      run.ChooseSearchFolder(std::nullopt);
      QCOMPARE(run.desktop.FolderStarts.back(), search);
      run.Close();
    }
    QCOMPARE(IniValueWhole(program + "kelvoran.ini", "Set", "FLD1"), search);
    QCOMPARE(IniValueWhole(program + "kelvoran.ini", "Set", "FLD2"), out);
  }

  void aWindowSavedOffTheScreenOpensOnIt() {
    testing::Scratch scratch;
    std::string program = scratch.Folder("bin");
    scratch.File("bin/kelvoran.ini", "[Form]\nF1_X=5000\nF1_Y=-3000\n");
    Run run(program);
    MainWindow& window = run.Start();
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.pos()), qPrintable(QString("%1,%2").arg(window.x()).arg(window.y())));
    QCOMPARE(window.size(), QSize(696, 478));
  }

  // Qt's own buttons speak the system's language, or the window's when Qt has none for it.
  void qtsButtonsAreTranslated_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("yes");
    QTest::newRow("Japanese") << "ja_JP" << "ja" << U("はい");
    QTest::newRow("no language (C)") << "C" << "ja" << U("はい");
#ifdef _WIN32
    // The zip carries Qt's Japanese alone: the buttons then read as the window does.
    QTest::newRow("German") << "de_DE" << "ja" << U("はい");
#else
    QTest::newRow("German") << "de_DE" << "de" << U("Ja");
#endif
  }
  void qtsButtonsAreTranslated() {
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(QString, yes);
    QTranslator* translator = InstallQtTranslations(*QCoreApplication::instance(), QLocale(locale));
    QVERIFY(translator != nullptr);
    QVERIFY2(translator->language().startsWith(language), qPrintable(translator->language()));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    const QString text = box.button(QMessageBox::Yes)->text();
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QVERIFY2(text.startsWith(yes) || text.startsWith("&" + yes), qPrintable(text));
  }

  void theWindowShowsTheProgramsIcon() {
    QVERIFY(!ProgramIcon().pixmap(32).isNull());
    testing::Scratch scratch;
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    QCOMPARE(window.windowIcon().pixmap(32).toImage(), ProgramIcon().pixmap(32).toImage());
  }

  // At the end of the session (SIGTERM at logout; on Windows, WM_ENDSESSION, which Qt
  // passes on as aboutToQuit) a running batch stops after its file, the settings are
  // written and the temporary folder is removed, with no question asked.
  void theEndOfTheSessionSavesTheSettingsAndRemovesTemp() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "a");
    testing::WriteJww(d + "b.jww", "b");
    std::string program = scratch.Folder("bin");
    Run run(program);
    MainWindow& window = run.Start();
    SessionEndNotifier session_end;
    // The file under way may only finish once the batch was told to stop, and EndSession
    // waits for it: the gate opens between the two, as the disk would go on meanwhile.
    connect(&session_end, &SessionEndNotifier::Ended, &window, [&] {
      window.StopBatch();
      run.fs.Release();
    });
    connect(&session_end, &SessionEndNotifier::Ended, &window, &MainWindow::EndSession);
    run.ChooseSearchFolder(scratch.Path() + "root/");
    run.ClickNode(run.Node("d"));
    run.ChooseOutputFolder(out);
    run.SelectRows(0, 1);
    window.SetBatchWorkers(1);  // one file under way: with more, the others run beside it
    run.fs.HoldFirstOutputIn(out);
    run.Convert();
    QTRY_VERIFY(run.fs.Held());
    const size_t messages = run.desktop.Messages.size();

#ifdef _WIN32
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
#else
    QVERIFY(std::raise(SIGTERM) == 0);
#endif
    QTRY_VERIFY(Exists(program + "kelvoran.ini"));
    QVERIFY(!window.BatchRunning());
    QVERIFY(!Exists(program + "TEMP"));
    QCOMPARE(IniValue(program + "kelvoran.ini", "Set", "FLD2"), out);
    QCOMPARE(run.desktop.Messages.size(), messages);
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QVERIFY(!Exists(out + "b.jww"));
  }

  void exitAsksFirstAndNoKeepsTheWindowOpen() {
    testing::Scratch scratch;
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    run.desktop.Answers = {Desktop::Answer::No, Desktop::Answer::Yes};
    run.Find<QAction>("MnuExit")->trigger();
    QVERIFY(window.isVisible());
    QCOMPARE(run.desktop.Messages.back().Text, std::string("終了します。よろしいですか？"));
    QVERIFY(run.desktop.Messages.back().Buttons == Desktop::Buttons::YesNo);
    run.Find<QAction>("MnuExit")->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(Exists(scratch.Path() + "bin/kelvoran.ini"));
  }

  void folderTreeShowsVisibleSubfoldersAndEscapeStopsTheSearch() {
    testing::Scratch scratch;
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();

    // A click on the empty tree asks for a search folder first.
    run.ClickNode(nullptr);
    QCOMPARE(run.desktop.Beeps, 1);
    QCOMPARE(run.desktop.Messages.back().Text, kAskSearchFolder);
    QVERIFY(run.desktop.Messages.back().Kind == Kind::Error);

    std::string root = scratch.Folder("root");
    for (const char* folder : {"root/zeta/inner", "root/Alpha", "root/beta", "root/.hidden",
                               "root/beta/.cache"})
      scratch.Folder(folder);
    scratch.File("root/file.txt");
    run.ChooseSearchFolder(root);
    QCOMPARE(run.Find<QLineEdit>("Edit1")->text(), QString::fromStdString(root));
    QVERIFY(window.FolderTreeReady());
    QVERIFY(!window.SearchInterrupted());
    QCOMPARE(run.Status(), QString());
    QTreeWidgetItem* top = run.Tree()->topLevelItem(0);
    QCOMPARE(top->text(0), QString::fromStdString(root));
    QStringList children;
    for (int i = 0; i < top->childCount(); ++i) children << top->child(i)->text(0);
    QCOMPARE(children, (QStringList{"Alpha", "beta", "zeta"}));
    QCOMPARE(top->child(1)->childCount(), 0);  // beta/.cache stays hidden
    QCOMPARE(top->child(2)->child(0)->text(0), U("inner"));

    // The root's seven entries (".", "..", three folders, ".hidden", file.txt) take six
    // polls; Escape at the next one stops the search before any subfolder is searched.
    run.desktop.Polls = 0;
    run.desktop.EscapeAtPoll = 7;
    run.ChooseSearchFolder(root);
    QVERIFY(window.SearchInterrupted());
    QVERIFY(window.FolderTreeReady());
    QCOMPARE(run.Status(), U("フォルダ検索を中断しました。"));
    QVERIFY(run.Node("inner") == nullptr);
    scratch.File("root/beta/b.jww");
    run.ClickNode(run.Node("beta"));  // the partial tree still lists
    QCOMPARE(run.Cell(0, 0), U("b.jww"));

    // A search folder that is gone keeps the tree that is there.
    run.desktop.EscapeAtPoll = 0;
    int messages = static_cast<int>(run.desktop.Messages.size());
    run.ChooseSearchFolder(scratch.Path() + "missing/");
    QCOMPARE(static_cast<int>(run.desktop.Messages.size()), messages + 1);
    QCOMPARE(run.desktop.Messages.back().Text,
             std::string("検索フォルダのディスクドライブの準備が出来ていません。"));
    QVERIFY(run.desktop.Messages.back().Kind == Kind::Information);
    QCOMPARE(run.Status(), U("検索フォルダを指定して下さい。"));
    QVERIFY(run.Node("beta") != nullptr);
    QVERIFY(window.FileListShown());
  }

  // While the tree is built the cursor is busy and the status line counts the folders
  // found; closing the window stops the search and then closes it.
  void aFolderSearchShowsItsCountAndStopsForAClose() {
    testing::Scratch scratch;
    for (const char* folder : {"root/a/a1", "root/a/a2", "root/b", "root/c"}) scratch.Folder(folder);
    std::string program = scratch.Folder("bin");
    Run run(program);
    MainWindow& window = run.Start();
    QStringList seen;
    bool busy = true;
    run.desktop.OnPoll = [&] {
      busy = busy && QGuiApplication::overrideCursor() != nullptr &&
             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
      if (seen.isEmpty() || seen.back() != run.Status()) seen << run.Status();
    };
    run.ChooseSearchFolder(scratch.Path() + "root/");
    QVERIFY(busy);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(seen.contains(U("フォルダ検索中です。（ESC:中断）　3 フォルダ")));
    QVERIFY(seen.contains(U("フォルダ検索中です。（ESC:中断）　5 フォルダ")));

    run.desktop.OnPoll = [&] {
      if (window.isVisible()) QVERIFY(!window.close());  // it waits for the search
    };
    run.ChooseSearchFolder(scratch.Path() + "root/");
    QVERIFY(window.SearchInterrupted());
    QVERIFY(run.Node("a1") == nullptr);
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(Exists(program + "kelvoran.ini"));
  }

  // Links to folders are in the tree; one that leads back to an ancestor is shown but not
  // searched.
  void linkedFoldersAppearAndLoopsAreNotFollowed() {
    testing::Scratch scratch;
    std::string root = scratch.Folder("root");
    scratch.Folder("root/a/inner");
    scratch.Folder("root/b");
    if (!testing::MakeFolderLink(root, root + "a/up")) {
#ifdef _WIN32
      QSKIP("this system lets this user make no link (Wine; Windows without the privilege)");
#endif
      QFAIL("no link was made");
    }
    QVERIFY(testing::MakeFolderLink("../a", root + "b/toa"));
    QVERIFY(testing::MakeFolderLink(".", root + "self"));
    QVERIFY(testing::MakeFolderLink("missing", root + "broken"));
    scratch.File("root/a/inner/plan.jww");
    Run run(scratch.Folder("bin"));
    run.Start();
    run.ChooseSearchFolder(root);
    std::function<QString(QTreeWidgetItem*)> shape = [&](QTreeWidgetItem* item) {
      QStringList children;
      for (int i = 0; i < item->childCount(); ++i) children << shape(item->child(i));
      return item->text(0) + (children.isEmpty() ? QString() : "[" + children.join(",") + "]");
    };
    QCOMPARE(shape(run.Tree()->topLevelItem(0)),
             QString::fromStdString(root) + "[a[inner,up],b[toa[inner,up]],self]");
    QTreeWidgetItem* linked = run.Node("toa")->child(0);
    run.ClickNode(run.Tree()->topLevelItem(0));
    run.Tree()->expandAll();
    run.ClickNode(linked);
    QCOMPARE(run.Column(0), QStringList{"plan.jww"});
    QCOMPARE(run.Status(), "1 Files  パス名「" + QString::fromStdString(root) + "b/toa/inner/」");
  }

  void theLastSearchFolderIsShownAtStartAndF5RebuildsItsTree() {
    testing::Scratch scratch;
    std::string root = scratch.Folder("root/a");
    root = scratch.Path() + "root/";
    std::string program = scratch.Folder("bin");
    {
      Run first(program);  // no settings yet: nothing shown, F5 asks for a folder
      MainWindow& window = first.Start();
      QTest::keyClick(&window, Qt::Key_F5);
      QCOMPARE(first.desktop.FolderTitles, std::vector<std::string>{"検索フォルダの指定"});
      first.ChooseSearchFolder(root);
      QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);  // quits after asking
      QCOMPARE(first.desktop.Messages.back().Text, std::string("終了します。よろしいですか？"));
      QVERIFY(!window.isVisible());
    }
    Run run(program);
    MainWindow& window = run.Start();
    QCOMPARE(run.Find<QLineEdit>("Edit1")->text(), QString::fromStdString(root));
    QVERIFY(!window.FolderTreeReady());  // not built before it is asked for
    QCOMPARE(run.Tree()->topLevelItemCount(), 0);
    scratch.Folder("root/b");
    QTest::keyClick(&window, Qt::Key_F5);
    QVERIFY(window.FolderTreeReady());
    QVERIFY(run.Node("a") != nullptr && run.Node("b") != nullptr);
    QVERIFY(run.desktop.FolderTitles.empty());
  }

  void foldersDroppedFromAFileManagerBecomeTheSearchOrOutputFolder() {
    testing::Scratch scratch;
    std::string root = scratch.Folder("root/a"), out = scratch.Folder("out");
    root = scratch.Path() + "root/";
    std::string file = scratch.File("root/plan.jww");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    const auto drop = &Run::DropPath;
    QVERIFY(!drop(run.Tree()->viewport(), file));  // a file is not a folder
    QVERIFY(drop(run.Tree()->viewport(), root));
    root = PathFromQt(PathToQt(root));  // as the system spells it: '\' on Windows
    out = PathFromQt(PathToQt(out));
    QCOMPARE(window.SearchFolder(), root);
    QCOMPARE(run.Find<QLineEdit>("Edit1")->text(), QString::fromStdString(root));
    QVERIFY(window.FolderTreeReady() && run.Node("a") != nullptr);
    QVERIFY(drop(run.Find<QLineEdit>("Edit2"), out.substr(0, out.size() - 1)));
    QCOMPARE(window.OutputFolder(), out);
    QCOMPARE(run.Find<QLineEdit>("Edit2")->text(), QString::fromStdString(out));
    QVERIFY(drop(run.Find<QLineEdit>("Edit1"), out));
    QCOMPARE(window.SearchFolder(), out);
  }

  // Drawings copied from Windows keep Shift-JIS names: shown decoded, opened and converted
  // by their own bytes.
  void shiftJisNamesAreShownDecodedAndUsedAsTheyAre() {
#ifdef _WIN32
    QSKIP("Windows names are UTF-16: a copied drawing's name arrives as characters, not CP932 bytes");
#endif
    testing::Scratch scratch;
    const std::string folder_name = "\x90\x7D\x96\xCA";                  // 図面
    const std::string file_name = "\x95\xBD\x96\xCA\x90\x7D.jww";       // 平面図.jww
    std::string d = scratch.Folder("root/" + folder_name), out = scratch.Folder("out");
    testing::WriteJww(d + file_name, "memo");
    Run run(scratch.Folder("bin"));
    run.Start();
    run.ChooseSearchFolder(scratch.Path() + "root/");
    QVERIFY(run.Node(U("図面")) != nullptr);
    run.ClickNode(run.Node(U("図面")));
    QCOMPARE(run.Column(0), QStringList{U("平面図.jww")});
    QCOMPARE(run.Status(), "1 Files  パス名「" + QString::fromStdString(scratch.Path()) + U("root/図面/」"));
    QTest::keyClick(run.Grid(), Qt::Key_Return);  // the keyboard's double click
    QCOMPARE(run.desktop.Opened, std::vector<std::string>{d + file_name});
    run.ChooseOutputFolder(out);
    run.ConvertAndWait();
    QCOMPARE(testing::JwwFirstLayerByte(out + file_name), 0);
  }

  void listingFollowsTheFileTypeFilter() {
    testing::Scratch scratch;
    std::string folder = scratch.Folder("root/d");
    for (const char* name : {"a.jww", "B.JWS", "c.Jwc", "d.jwk", "e.txt", "f.jw", "g.jwx",
                             ".hidden.jww"})
      scratch.File(std::string("root/d/") + name);
    scratch.Folder("root/d/sub.jww");
    scratch.Folder("root/empty");
    // A stored filter index outside the table selects no entry and lists every file.
    Run run(scratch.Folder("bin"));
    scratch.File("bin/kelvoran.ini", "[Set]\nFTYP=9\n");
    MainWindow& window = run.Start();
    QCOMPARE(run.Find<QComboBox>("ComboBox1")->currentIndex(), -1);
    run.ChooseSearchFolder(scratch.Path() + "root/");
    run.ClickNode(run.Node("d"));
    QCOMPARE(run.Column(0), (QStringList{"B.JWS", "a.jww", "c.Jwc", "d.jwk", "e.txt", "f.jw",
                                         "g.jwx"}));
    QCOMPARE(run.Status(), "7 Files  パス名「" + QString::fromStdString(folder) + "」");

    const QStringList expected[] = {
        {}, {"B.JWS", "a.jww", "c.Jwc", "d.jwk", "g.jwx"}, {"a.jww"}, {"B.JWS"}, {"c.Jwc"},
        {"d.jwk"}};
    for (int type = 1; type <= 5; ++type) {
      run.Find<QAction>(qPrintable(QString("MnuFileType%1").arg(type)))->trigger();
      QCOMPARE(run.Find<QComboBox>("ComboBox1")->currentIndex(), type);
      QCOMPARE(run.Column(0), expected[type]);
    }
    // Picking an entry in the box lists again with it.
    QTest::keyClick(run.Find<QComboBox>("ComboBox1"), Qt::Key_Up);
    QCOMPARE(run.Column(0), expected[4]);

    // No match: a count of 0, one empty row, and the list counts as not shown.
    run.Find<QAction>("MnuFileType2")->trigger();
    run.ClickNode(run.Node("empty"));
    QCOMPARE(run.Status(), "0 Files  パス名「" + QString::fromStdString(scratch.Path()) +
                               "root/empty/」");
    QCOMPARE(run.Column(0), QStringList{QString()});
    QVERIFY(!window.FileListShown());
    QTest::mouseDClick(run.Grid()->viewport(), Qt::LeftButton, {},
                       run.Grid()->visualRect(run.Grid()->model()->index(0, 0)).center());
    QCOMPARE(run.Status(), U("図面の格納されているフォルダを指定して下さい。"));
    QVERIFY(run.desktop.Opened.empty());
  }

  void rowsShowSizeTypeMemoTimeAndAttributes() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d");
    testing::WriteJww(d + "plan.jww", "\x90\x7D\x96\xCA\t\x83\x81\x83\x82\r\nA");  // 図面<TAB>メモ
    testing::WriteJww(d + "auto.JW$", "autosave");
    testing::WriteJwc(d + "old.jwc", "\x95\x5C", "two");  // 表 keeps its 0x5C trail byte
    testing::WriteJwk(d + "sym.jwk", "north", "\xFF\xFEZ");  // no Shift-JIS characters
    testing::WriteJws(d + "door.jws");
    testing::WriteJwc(d + "old.BAK", "jwc", "backup");
    testing::WriteJww(d + "plan.BK1", "jww backup");
    scratch.File("root/d/notes.txt", "hello");
    scratch.File("root/d/locked.txt", "12345678901");
    testing::MakeReadOnly(d + "locked.txt");
    Run run(scratch.Folder("bin"));
    run.StartListing(scratch.Path() + "root/", "d");

    auto row = [&](const char* name) {
      int r = static_cast<int>(run.Column(0).indexOf(U(name)));
      if (r < 0) qFatal("no row %s", name);
      return r;
    };
    QCOMPARE(run.Cell(row("plan.jww"), 3), U("図面メモA"));
    QCOMPARE(run.Cell(row("auto.JW$"), 3), U("autosave"));
    QCOMPARE(run.Cell(row("old.jwc"), 3), U("表 two"));
    QCOMPARE(run.Cell(row("sym.jwk"), 3), U("north \uFFFD\uFFFDZ"));
    QCOMPARE(run.Cell(row("door.jws"), 3), QString());
    QCOMPARE(run.Cell(row("old.BAK"), 3), U("jwc backup"));
    QCOMPARE(run.Cell(row("plan.BK1"), 3), U("jww backup"));
    QCOMPARE(run.Cell(row("notes.txt"), 3), QString());

    int notes = row("notes.txt"), locked = row("locked.txt");
    QCOMPARE(run.Cell(notes, 2), U(".TXT"));
    QCOMPARE(run.Cell(row("auto.JW$"), 2), U(".JW$"));
    QCOMPARE(run.Cell(notes, 1).trimmed(), U("5"));
    QCOMPARE(run.Cell(notes, 1).size(), run.Cell(locked, 1).size());  // right-aligned
    QVERIFY(run.Cell(notes, 1).startsWith(' '));
    QCOMPARE(run.Cell(notes, 4), QFileInfo(QString::fromStdString(d + "notes.txt"))
                                     .lastModified()
                                     .toString("yyyy/MM/dd hh:mm:ss"));
    QCOMPARE(run.Cell(notes, 5), QString());
    QCOMPARE(run.Cell(locked, 5), U("R "));

    // Widening the size column pads the sizes to the new width.
    int before = static_cast<int>(run.Cell(notes, 1).size());
    run.Grid()->horizontalHeader()->resizeSection(1, run.Grid()->columnWidth(1) * 2);
    QVERIFY(run.Cell(notes, 1).size() > before);
    QCOMPARE(run.Cell(notes, 1).size(), run.Cell(locked, 1).size());

    // Narrowed by hand, the column keeps room for the largest size's digits.
    int largest = 0;
    for (const QString& size : run.Column(1)) largest = std::max(largest, size.trimmed().toInt());
    run.Grid()->horizontalHeader()->resizeSection(1, 4);
    QVERIFY(run.Grid()->columnWidth(1) >
            QFontMetrics(run.Grid()->font()).horizontalAdvance(QString::number(largest)));
    QCOMPARE(run.Grid()->model()->index(notes, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
  }

  void headerClicksSortAndTheAttributeColumnRestoresTheListing() {
    testing::Scratch scratch;
    scratch.Folder("root/d");
    // Names in listing order with their types: c.JWW b.jwc a.jww d.TXT e.jwc
    for (const char* name : {"a.jww", "b.jwc", "c.JWW", "d.TXT", "e.jwc"})
      scratch.File(std::string("root/d/") + name);
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d");
    const QStringList listed = run.Column(0);
    QCOMPARE(listed, (QStringList{"a.jww", "b.jwc", "c.JWW", "d.TXT", "e.jwc"}));

    QHeaderView* header = run.Grid()->horizontalHeader();
    QCOMPARE(run.Grid()->model()->headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString(),
             U("クリックすると並べ替えを解除し、元の順に戻します。"));
    QCOMPARE(header->sortIndicatorSection(), -1);
    run.ClickHeader(0);
    QCOMPARE(run.Column(0), listed);
    QVERIFY(window.SortDescending());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    run.ClickHeader(0);
    QCOMPARE(run.Column(0), (QStringList{"e.jwc", "d.TXT", "c.JWW", "b.jwc", "a.jww"}));
    QVERIFY(!window.SortDescending());

    // Equal types: the list's own swaps decide. Ascending over
    // e(.JWC) d(.TXT) c(.JWW) b(.JWC) a(.JWW): e stays, b comes up and d goes to b's
    // place, then c stays, a comes up and d goes down again.
    run.ClickHeader(2);
    QCOMPARE(run.Column(0), (QStringList{"e.jwc", "b.jwc", "c.JWW", "a.jww", "d.TXT"}));
    run.ClickHeader(2);  // descending
    QCOMPARE(run.Column(0), (QStringList{"d.TXT", "c.JWW", "a.jww", "b.jwc", "e.jwc"}));
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    run.ClickHeader(5);
    QCOMPARE(run.Column(0), listed);
    QCOMPARE(header->sortIndicatorSection(), -1);
    QVERIFY(!window.SortDescending());  // the attribute column leaves the direction
  }

  void convertButtonRefusesWithoutTreeListOrOutputFolder() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d");
    scratch.Folder("root/empty");
    testing::WriteJwc(d + "a.jwc", "", "");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    auto refused = [&](const std::string& text, Kind kind, int beeps) {
      QCOMPARE(run.desktop.Beeps, beeps);
      QCOMPARE(run.desktop.Messages.back().Text, text);
      QVERIFY(run.desktop.Messages.back().Kind == kind);
      QVERIFY(run.desktop.Messages.back().Buttons == Desktop::Buttons::Ok);
    };

    run.Convert();
    refused(kAskSearchFolder, Kind::Error, 1);
    QCOMPARE(run.Status(), QString::fromStdString(kAskSearchFolder));

    run.ChooseSearchFolder(scratch.Path() + "root/");
    run.Convert();
    refused("ファイル一覧が表示されていません。", Kind::Error, 2);
    run.ClickNode(run.Node("empty"));
    run.Convert();
    refused("ファイル一覧が表示されていません。", Kind::Error, 3);

    run.ClickNode(run.Node("d"));
    run.Convert();
    refused("保存先フォルダを指定して下さい。", Kind::Confirmation, 4);

    run.ChooseOutputFolder(d);
    run.Convert();
    refused("保存先フォルダとファイルのフォルダが同じになっています。", Kind::Confirmation, 5);

    // A folder differing only in letter case is another folder: the batch asks to start.
    // (On Windows, whose disks take it for the same folder, the batch's plan refuses every
    // file as its own source, by its file ID; there another folder is asked for.)
#ifdef _WIN32
    const std::string other = scratch.Path() + "root/other/";
#else
    const std::string other = scratch.Path() + "root/D/";
#endif
    run.ChooseOutputFolder(other);
    run.desktop.Answers = {Desktop::Answer::No};
    run.Convert();
    QCOMPARE(run.desktop.Beeps, 5);
    QCOMPARE(run.desktop.Messages.back().Text, std::string("変換を開始します。よろしいですか？"));
    QVERIFY(run.desktop.Messages.back().Buttons == Desktop::Buttons::YesNo);
    QCOMPARE(run.Status(), U("変換作業をキャンセルしました。"));
    QVERIFY(!Exists(other));
    QVERIFY(window.FileListShown());
  }

  void batchConvertsTheSelectedRowsOfEveryFormat() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "memo");
    testing::WriteJws(d + "b.JWS");
    testing::WriteJwc(d + "c.Jwc", "", "");
    testing::WriteJwk(d + "d.jwk", "", "");
    scratch.File("root/d/e.txt", "text");
    scratch.File("root/d/f.jww", "not a drawing");
    scratch.File("out/a.jww", "previous output");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);

    // Without a selection of its own the first row alone is converted.
    run.ConvertAndWait();
    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 1 件、スキップ 0 件、失敗 0 件"));
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QCOMPARE(ReadFile(out + "a.BAK"), std::string("previous output"));
    QVERIFY(!Exists(out + "b.JWS"));

    run.SelectRows(1, 5);
    run.ConvertAndWait();
    // The text file and the one without a signature are skipped; the box names them.
    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 3 件、スキップ 2 件、失敗 0 件"));
    QVERIFY(run.desktop.Messages.back().Details.find("・f.jww：") != std::string::npos);
    QCOMPARE(testing::JwsFirstLayerByte(out + "b.JWS"), 0);
    QCOMPARE(testing::JwcFirstLayerByte(out + "c.Jwc"), 0);
    QCOMPARE(testing::JwkFirstLayerByte(out + "d.jwk"), 0);
    QVERIFY(!Exists(out + "e.txt"));
    QVERIFY(!Exists(out + "f.jww"));
    QCOMPARE(testing::JwcFirstLayerByte(d + "c.Jwc"), 0x42);  // sources are only read
    QCOMPARE(window.SearchFolder(), scratch.Path() + "root/");

    // A double click hands the current row's file to the desktop. (Qt Test sends the
    // double click alone, without the press before it.)
    run.ClickRow(2);
    QTest::mouseDClick(run.Grid()->viewport(), Qt::LeftButton, {},
                       run.Grid()->visualRect(run.Grid()->model()->index(2, 0)).center());
    QCOMPARE(run.desktop.Opened, std::vector<std::string>{d + "c.Jwc"});

    // Without a program for the file, the user is told so.
    run.desktop.HasProgram = false;
    QTest::mouseDClick(run.Grid()->viewport(), Qt::LeftButton, {},
                       run.Grid()->visualRect(run.Grid()->model()->index(2, 0)).center());
    QCOMPARE(run.desktop.Messages.back().Text, std::string("「c.Jwc」を開くプログラムが見つかりません。"));
    QVERIFY(run.desktop.Messages.back().Kind == Kind::Information);
  }

  // Two floors hold different drawings of one name. Whichever way the tree's current folder
  // moves (mouse, keyboard, right button), the list shows it, and the batch, the double
  // click and the output check all use the folder the list shows.
  void theListShowsTheFolderThatTheBatchAndTheDoubleClickUse() {
    testing::Scratch scratch;
    std::string first = scratch.Folder("root/一階"), second = scratch.Folder("root/二階");
    std::string out = scratch.Folder("out");
    testing::WriteJww(first + "平面図.jww", "first floor");
    testing::WriteJww(second + "平面図.jww", "second floor");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    run.ChooseSearchFolder(scratch.Path() + "root/");
    auto listing = [&](const std::string& folder) {
      return "1 Files  パス名「" + QString::fromStdString(folder) + "」";
    };

    run.ClickNode(run.Node(U("一階")));
    QCOMPARE(run.Status(), listing(first));
    run.Tree()->setFocus();
    QTest::keyClick(run.Tree(), Qt::Key_Down);
    QCOMPARE(run.Tree()->currentItem()->text(0), U("二階"));
    QCOMPARE(run.Status(), listing(second));
    QCOMPARE(run.Cell(0, 3), U("second floor"));

    run.ChooseOutputFolder(second);  // the listed folder: refused
    run.Convert();
    QCOMPARE(run.desktop.Messages.back().Text,
             std::string("保存先フォルダとファイルのフォルダが同じになっています。"));
    run.ChooseOutputFolder(out);
    run.ConvertAndWait();
    QVERIFY(ReadFile(out + "平面図.jww").find("second floor") != std::string::npos);

    QTest::mouseClick(run.Tree()->viewport(), Qt::RightButton, {},
                      run.Tree()->visualItemRect(run.Node(U("一階"))).topLeft() + QPoint(10, 5));
    QCOMPARE(run.Status(), listing(first));
    QTest::mouseDClick(run.Grid()->viewport(), Qt::LeftButton, {},
                       run.Grid()->visualRect(run.Grid()->model()->index(0, 0)).center());
    QCOMPARE(run.desktop.Opened, std::vector<std::string>{first + "平面図.jww"});
    QVERIFY(window.FileListShown());
  }

  // Each way a batch can write less than asked ends with the counts and a box that names
  // every file that failed or was refused with its cause in Japanese, and holds the
  // skipped ones (a text file, a ".jww" that is no drawing) and the system's words in its
  // details.
  void aBatchReportsItsCountsAndEveryFileItCouldNotConvert_data() {
    QTest::addColumn<QString>("output");  // how the output folder is made
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("detail");  // the system's words, in the details only
    const QString source = U("保存先のファイルが元のファイルそのものです。");
    QTest::newRow("a folder at one output name")
        << "folder at b.jww" << U("変換作業を完了しました。変換 1 件、スキップ 2 件、失敗 1 件")
        << QStringList{U("・b.jww：保存先に同じ名前のフォルダがあるため、書き込めません。")}
        << "a folder stands at the output name ";
    QTest::newRow("output folder is the listed one through a link")
        << "link" << U("変換作業を完了しました。変換 0 件、スキップ 2 件、失敗 0 件、見送り 2 件")
        << QStringList{U("・a.jww：") + source, U("・b.jww：") + source} << "would replace the source";
  }
  void aBatchReportsItsCountsAndEveryFileItCouldNotConvert() {
    QFETCH(QString, output);
    QFETCH(QString, status);
    QFETCH(QStringList, failures);
    QFETCH(QString, detail);
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d");
    testing::WriteJww(d + "a.jww", "a");
    testing::WriteJww(d + "b.jww", "b");
    scratch.File("root/d/c.txt");
    scratch.File("root/d/d.jww", std::string(64, '\0'));  // damaged at its first bytes
    std::string out = scratch.Path() + "out/";
    if (output == "folder at b.jww") scratch.Folder("out/b.jww/inside");
    if (output == "link" && !testing::MakeFolderLink(d, scratch.Path() + "out")) {
#ifdef _WIN32
      QSKIP("this system lets this user make no link (Wine; Windows without the privilege)");
#endif
      QFAIL("no link was made");
    }
    Run run(scratch.Folder("bin"));
    run.StartListing(scratch.Path() + "root/", "d", out);
    run.SelectRows(0, 3);
    run.ConvertAndWait();

    QCOMPARE(run.Status(), status);
    QCOMPARE(run.desktop.Beeps, 1);
    const testing::ScriptedDesktop::Message& box = run.desktop.Messages.back();
    QVERIFY(box.Kind == Kind::Error);
    QStringList lines = QString::fromStdString(box.Text).split('\n');
    QCOMPARE(lines.takeFirst(), U("次のファイルを変換できませんでした。"));
    QCOMPARE(lines.takeFirst(), QString());
    QCOMPARE(lines.takeLast(), U("スキップした 2 件のファイルと理由は詳細をご覧ください。"));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines, failures);  // Japanese alone
    const QString details = QString::fromStdString(box.Details);
    QVERIFY2(details.contains(detail), qPrintable(details));
    QVERIFY2(details.contains(U("スキップしたファイル：\n・c.txt：図面ファイルではありません。")), qPrintable(details));
    QVERIFY2(details.contains(U("・d.jww：ファイルが壊れているか、JWW 形式の図面ではありません。")), qPrintable(details));
    QCOMPARE(testing::JwwFirstLayerByte(d + "b.jww"), 0x42);  // sources untouched
  }

  // A batch whose only trouble is a drawing that is no drawing still says so.
  void aSkippedDrawingAloneOpensTheBox() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "a");
    scratch.File("root/d/b.jww", std::string(64, '\0'));
    scratch.File("root/d/c.txt");
    Run run(scratch.Folder("bin"));
    run.StartListing(scratch.Path() + "root/", "d", out);
    run.SelectRows(0, 1);
    run.ConvertAndWait();
    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 1 件、スキップ 1 件、失敗 0 件"));
    QCOMPARE(run.desktop.Messages.back().Text,
             std::string("図面の拡張子を持つのに図面として読めないファイルがあります。\n\n"
                         "スキップした 1 件のファイルと理由は詳細をご覧ください。"));
    QCOMPARE(run.desktop.Messages.back().Details,
             std::string("スキップしたファイル：\n・b.jww：ファイルが壊れているか、JWW 形式の図面ではありません。"
                         "（wrong signature for JWW）\n"));

    // A text file alone is skipped without a box: a range of rows often takes one in.
    const size_t boxes = run.desktop.Messages.size();
    run.ClickRow(2);
    run.ConvertAndWait();
    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 0 件、スキップ 1 件、失敗 0 件"));
    QCOMPARE(run.desktop.Messages.size(), boxes + 1);  // the confirmation only
  }

  // An output folder that is missing, not a folder or not writable is found once, before
  // the batch: one box names the folder and the cause, and nothing is converted.
  void theOutputFolderIsCheckedOnceBeforeTheBatch_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("text");
    QTest::newRow("deleted since it was chosen") << "deleted" << U("保存先フォルダ「%1」が見つかりません。");
    QTest::newRow("a file where it should be") << "file" << U("保存先フォルダ「%1」はフォルダではありません。");
    QTest::newRow("read-only") << "read-only" << U("保存先フォルダ「%1」に書き込む権限がありません。");
  }
  void theOutputFolderIsCheckedOnceBeforeTheBatch() {
    QFETCH(QString, output);
    QFETCH(QString, text);
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d");
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) testing::WriteJww(d + name, name);
    std::string out = scratch.Path() + "out/";
    if (output == "file") scratch.File("out");
    else scratch.Folder("out");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);
    if (output == "deleted") std::filesystem::remove(testing::FsPath(scratch.Path() + "out"));
    if (output == "read-only") run.fs.DenyWritingIn(out);
    run.SelectRows(0, 2);
    const QString listed = run.Status();
    run.Convert();

    QVERIFY(!window.BatchRunning());
    QCOMPARE(run.desktop.Messages.size(), size_t{2});  // the confirmation, then one box
    QCOMPARE(run.desktop.Beeps, 1);
    QVERIFY(run.desktop.Messages.back().Kind == Kind::Error);
    QCOMPARE(QString::fromStdString(run.desktop.Messages.back().Text), text.arg(QString::fromStdString(out)));
    QCOMPARE(run.Status(), listed);  // no batch ran
    QVERIFY(!Exists(out + "a.jww"));
  }

  // One drawing selected: its packing map below the list, read on a thread of its own so
  // the list answers meanwhile; a later selection wins over a read still under way.
  void selectingOneDrawingPreviewsItsPacking() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d");
    testing::WriteJww(d + "a.jww", "a", 0x42, "\x95\xC7");  // 壁 in Shift-JIS
    testing::WriteJww(d + "b.jww", "b", 0x37);
    scratch.File("root/d/c.jww", std::string(64, '\0'));
    scratch.File("root/d/d.txt");
    Run run(scratch.Folder("bin"));
    run.StartListing(scratch.Path() + "root/", "d");
    auto* pane = run.Find<PackingPreviewPane>("PackingPreview");
    QTreeWidget* tree = pane->Tree();
    const QString hint = U("図面を 1 つ選ぶと、詰め込み後のレイヤをここに表示します。");
    auto rows = [&] {
      QStringList texts;
      for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0) + "|" + (*it)->text(1) + "|" + (*it)->text(2);
      return texts;
    };

    run.ClickRow(0);
    QTRY_COMPARE(pane->Title(), U("「a.jww」の詰め込み：旧番号 → 新番号"));
    QCOMPARE(rows(), (QStringList{U("グループ 4 → 0||1"), U("レイヤ 2 → 0|壁|1")}));

    // a.jww's read is held (a slow share); the list still answers, b.jww is chosen
    // meanwhile, and once the read comes back only b.jww's map is shown.
    run.ClickRow(1);
    QTRY_COMPARE(pane->Title(), U("「b.jww」の詰め込み：旧番号 → 新番号"));
    run.fs.HoldAt(d + "a.jww");
    run.ClickRow(0);
    QTRY_VERIFY(run.fs.Held());
    QCOMPARE(pane->Title(), U("「a.jww」を読み込んでいます…"));
    run.ClickRow(1);
    QCOMPARE(run.Grid()->currentIndex().row(), 1);
    QCOMPARE(pane->Title(), U("「b.jww」を読み込んでいます…"));
    QSignalSpy shown(pane, &PackingPreviewPane::Shown);
    run.fs.Release();
    QTRY_COMPARE(pane->Title(), U("「b.jww」の詰め込み：旧番号 → 新番号"));
    QTest::qWait(100);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(rows(), (QStringList{U("グループ 3 → 0||1"), U("レイヤ 7 → 0||1")}));

    run.ClickRow(2);  // no drawing inside
    QTRY_COMPARE(pane->Title(), U("「c.jww」：ファイルが壊れているか、JWW 形式の図面ではありません。"));
    QVERIFY(rows().isEmpty());
    run.ClickRow(3);  // not a drawing by its name
    QCOMPARE(pane->Title(), hint);
    run.ClickRow(0);
    run.ClickRow(1, Qt::ShiftModifier);  // two rows
    QCOMPARE(pane->Title(), hint);
  }

  void stopEndsTheBatchAfterTheFileUnderWay_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("中止 button") << false;
    QTest::newRow("Escape") << true;
  }
  void stopEndsTheBatchAfterTheFileUnderWay() {
    QFETCH(bool, escape);
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) testing::WriteJww(d + name, name);
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);
    run.SelectRows(0, 2);
    window.SetBatchWorkers(1);  // one file under way: with more, the others run beside it
    run.fs.HoldFirstOutputIn(out);
    run.Convert();
    QTRY_VERIFY(run.fs.Held());
    auto* progress = run.Find<QProgressBar>("BatchProgress");
    auto* stop = run.Find<QPushButton>("ButtonStop");
    QTRY_COMPARE(progress->text(), U("1 / 3"));
    QVERIFY(progress->isVisible() && stop->isVisible());
    QCOMPARE(run.Status(), U("ファイル「") + QString::fromStdString(d) + U("a.jww」→「") +
                               QString::fromStdString(out) + U("a.jww」変換中です。"));

    if (escape)
      QTest::keyClick(&window, Qt::Key_Escape);
    else
      QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(window.BatchRunning());  // the file under way is finished first
    run.fs.Release();
    run.WaitForBatch();
    QCOMPARE(run.Status(),
             U("変換作業をキャンセルしました。変換 1 件、スキップ 0 件、失敗 0 件、未処理 2 件"));
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QVERIFY(!Exists(out + "b.jww"));
    QVERIFY(!progress->isVisible() && !stop->isVisible());
  }

  // While a batch runs, clicks on the tree, the list and the buttons are dropped, not kept
  // to run after it, and folders dragged onto the tree or the boxes are refused; the
  // batch's result stays in the status line.
  void clicksDuringABatchAreNotQueued() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    scratch.Folder("root/other");
    testing::WriteJww(d + "a.jww", "a");
    scratch.File("root/d/b.txt");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);
    run.fs.HoldFirstOutputIn(out);
    run.Convert();
    QTRY_VERIFY(run.fs.Held());
    const size_t messages = run.desktop.Messages.size();
    const size_t dialogs = run.desktop.FolderTitles.size();

    run.ClickNode(run.Node("other"));
    run.ClickRow(1);
    QTest::mouseDClick(run.Grid()->viewport(), Qt::LeftButton, {},
                       run.Grid()->visualRect(run.Grid()->model()->index(1, 0)).center());
    run.ClickHeader(0);
    QTest::mouseClick(run.Find<QPushButton>("Button4"), Qt::LeftButton);
    QTest::mouseClick(run.Find<QPushButton>("Button3"), Qt::LeftButton);
    QTest::keyClick(run.Tree(), Qt::Key_Down);
    run.Find<QAction>("MnuFileSFolder")->trigger();
    const std::string other = scratch.Path() + "root/other/";
    for (QWidget* target : {run.Tree()->viewport(), static_cast<QWidget*>(run.Find<QLineEdit>("Edit1")),
                            static_cast<QWidget*>(run.Find<QLineEdit>("Edit2"))})
      QVERIFY2(!Run::DropPath(target, other), qPrintable(target->objectName()));
    run.fs.Release();
    run.WaitForBatch();
    QCoreApplication::processEvents();

    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 1 件、スキップ 0 件、失敗 0 件"));
    QCOMPARE(run.desktop.Messages.size(), messages);
    QVERIFY(run.desktop.Opened.empty());
    QCOMPARE(run.desktop.FolderTitles.size(), dialogs);
    QCOMPARE(run.Tree()->currentItem()->text(0), U("d"));
    QCOMPARE(run.Column(0), (QStringList{"a.jww", "b.txt"}));
    QVERIFY(!window.SortDescending());
    QCOMPARE(window.SearchFolder(), scratch.Path() + "root/");
    QCOMPARE(window.OutputFolder(), out);
    QVERIFY(!window.BatchRunning());
  }

  void closingDuringABatchAsksThenClosesAfterTheFileUnderWay() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "a");
    testing::WriteJww(d + "b.jww", "b");
    std::string program = scratch.Folder("bin");
    Run run(program);
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);
    run.SelectRows(0, 1);
    window.SetBatchWorkers(1);  // one file under way: with more, the others run beside it
    run.fs.HoldFirstOutputIn(out);
    run.Convert();
    QTRY_VERIFY(run.fs.Held());

    run.desktop.Answers = {Desktop::Answer::No, Desktop::Answer::Yes};
    QVERIFY(!window.close());
    QCOMPARE(run.desktop.Messages.back().Text,
             std::string("変換中です。現在のファイルの変換が終わったところで中止して終了しますか？"));
    QVERIFY(run.desktop.Messages.back().Buttons == Desktop::Buttons::YesNo);
    QVERIFY(window.isVisible() && window.BatchRunning());
    run.Find<QAction>("MnuExit")->trigger();  // the same question, not the exit question too
    QCOMPARE(run.desktop.Answers.size(), size_t{0});
    QVERIFY(window.isVisible());
    QVERIFY(!Exists(program + "kelvoran.ini"));

    run.fs.Release();
    run.WaitForBatch();
    QVERIFY(!window.isVisible());
    QVERIFY(Exists(program + "kelvoran.ini"));
    QVERIFY(!Exists(program + "TEMP"));
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QVERIFY(!Exists(out + "b.jww"));
  }

  // The keyboard's click on the search folder box is Return, Enter or Space alone; with a
  // modifier the key is the box's own (a read-only box does nothing with it).
  void theSearchFolderBoxOpensItsDialogFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
  }
  void theSearchFolderBoxOpensItsDialogFromTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    testing::Scratch scratch;
    Run run(scratch.Folder("bin"));
    run.Start();
    auto* box = run.Find<QLineEdit>("Edit1");
    box->setFocus();
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(run.desktop.FolderTitles.size(), size_t{opens ? 1u : 0u});
    QVERIFY(box->text().isEmpty());
  }

  // Every command without a mouse: Tab walks the controls in a ring and leaves the list
  // with its selection, the search folder box opens its dialog, 変換 has its keys.
  void theKeyboardAloneReachesEveryControlAndConverts() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) testing::WriteJww(d + name, name);
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    auto focused = [&] { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
      QTest::keyClick(window.focusWidget(), key, modifiers);
    };

    run.Find<QLineEdit>("Edit1")->setFocus();
    QStringList ring{focused()}, back{focused()};
    for (int i = 0; i < 7; ++i) {
      press(Qt::Key_Tab);
      ring << focused();
    }
    QCOMPARE(ring, (QStringList{"Edit1", "TreeView1", "StringGrid1", "ComboBox1", "Edit2",
                                "Button3", "Button4", "Edit1"}));
    press(Qt::Key_Backtab);
    QCOMPARE(focused(), U("Button4"));

    // Return on the search folder box picks the folder; the tree takes the arrows.
    run.Find<QLineEdit>("Edit1")->setFocus();
    run.desktop.Folders.push_back(scratch.Path() + "root/");
    press(Qt::Key_Return);
    QVERIFY(window.FolderTreeReady());
    press(Qt::Key_Tab);
    press(Qt::Key_Home);
    press(Qt::Key_Down);
    QCOMPARE(run.Column(0), (QStringList{"a.jww", "b.jww", "c.jww"}));

    // Two rows by Shift+Down; Tab keeps them and moves on to the file type box.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), U("StringGrid1"));
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), U("ComboBox1"));
    QCOMPARE(run.Grid()->selectionModel()->selectedRows().size(), 2);
    press(Qt::Key_Backtab);
    QCOMPARE(focused(), U("StringGrid1"));
    QCOMPARE(run.Grid()->selectionModel()->selectedRows().size(), 2);

    // 参照 by Space, then 変換 by Ctrl+Return from the list (Return alone opens a file).
    run.Find<QPushButton>("Button3")->setFocus();
    run.desktop.Folders.push_back(out);
    press(Qt::Key_Space);
    QCOMPARE(window.OutputFolder(), out);
    run.Grid()->setFocus();
    press(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(run.desktop.Opened.empty());
    QCOMPARE(run.desktop.Messages.back().Text, std::string("変換を開始します。よろしいですか？"));
    run.WaitForBatch();
    QVERIFY(Exists(out + "a.jww") && Exists(out + "b.jww") && !Exists(out + "c.jww"));
  }

  // 変換 is in the File menu; the button's mnemonic and every menu item's differ.
  void convertHasAMenuItemAndAMnemonicOfItsOwn() {
    testing::Scratch scratch;
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    auto* convert = run.Find<QAction>("MnuFileConvert");
    QCOMPARE(convert->text(), U("変換 (&C)"));
    QCOMPARE(convert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto* button = run.Find<QPushButton>("Button4");
    QCOMPARE(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | Qt::Key_C));
    QMenu* file = window.menuBar()->actions().front()->menu();
    QList<QKeySequence> taken{QKeySequence::mnemonic(button->text())};
    for (QAction* action : file->actions()) {
      if (action->isSeparator() || action == convert) continue;
      QVERIFY2(!taken.contains(QKeySequence::mnemonic(action->text())), qPrintable(action->text()));
      taken << QKeySequence::mnemonic(action->text());
    }
    // Alt+C presses the button: without a tree it asks for a search folder.
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(run.desktop.Messages.size(), size_t{1});
    QCOMPARE(run.desktop.Messages.back().Text, kAskSearchFolder);
  }

  // Folders nested far deeper than the narrow pane is wide: the pane scrolls sideways,
  // Down walks every level with its node in sight, and the deepest node takes a click.
  void deepFoldersScrollSidewaysAndStayInSight() {
    testing::Scratch scratch;
    std::string path = "root/";
    QStringList levels;
    for (int level = 1; level <= 12; ++level) {
      levels << QString("level%1-図面フォルダ").arg(level, 2, 10, QChar('0'));
      path += levels.back().toStdString() + "/";
      scratch.Folder(path);
    }
    scratch.File(path + "deep.jww");
    Run run(scratch.Folder("bin"));
    run.Start();
    run.ChooseSearchFolder(scratch.Path() + "root/");
    QTreeWidget* tree = run.Tree();
    tree->expandAll();
    QCoreApplication::processEvents();
    QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    for (const QString& level : levels) {
      QTest::keyClick(tree, Qt::Key_Down);
      QCOMPARE(tree->currentItem()->text(0), level);
      const QRect rect = tree->visualItemRect(tree->currentItem());
      QVERIFY2(rect.left() >= 0 && rect.left() + 20 <= tree->viewport()->width(),
               qPrintable(QString("%1 at %2").arg(level).arg(rect.left())));
      QVERIFY(rect.top() >= 0 && rect.bottom() < tree->viewport()->height());
    }
    QCOMPARE(run.Column(0), QStringList{"deep.jww"});
    QTest::keyClick(tree, Qt::Key_Home);
    QCOMPARE(tree->horizontalScrollBar()->value(), 0);
    // The user scrolls sideways to the deepest folder's name and clicks it.
    tree->scrollToItem(run.Node(levels.back()));
    QScrollBar* sideways = tree->horizontalScrollBar();
    sideways->setValue(sideways->value() + tree->visualItemRect(run.Node(levels.back())).left());
    const QRect deepest = tree->visualItemRect(run.Node(levels.back()));
    QVERIFY(deepest.left() >= 0 && deepest.left() + 4 < tree->viewport()->width());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(deepest.left() + 4, deepest.center().y()));
    QCOMPARE(tree->currentItem()->text(0), levels.back());
    QCOMPARE(run.Column(0), QStringList{"deep.jww"});
  }

  // "Open with" and the command line: a folder is listed, files are listed in their
  // folder and selected, ready to convert.
  void startedWithFilesOrAFolderListsAndSelectsThem_data() {
    QTest::addColumn<QStringList>("arguments");  // below the scratch folder
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("missing");  // the path the status line names; none: the count
    QTest::newRow("a folder") << QStringList{"root/d"} << "" << QStringList{"a.jww"} << "a.jww" << 0 << "";
    QTest::newRow("two files") << QStringList{"root/d/c.jwc", "root/d/b.jww"} << ""
                               << QStringList{"b.jww", "c.jwc"} << "c.jwc" << 0 << "";
    QTest::newRow("a file the stored type hides") << QStringList{"root/d/c.jwc"} << "[Set]\nFTYP=2\n"
                                                  << QStringList{"c.jwc"} << "c.jwc" << 0 << "";
    QTest::newRow("a file that fits the stored type") << QStringList{"root/d/b.jww"} << "[Set]\nFTYP=2\n"
                                                      << QStringList{"b.jww"} << "b.jww" << 2 << "";
    QTest::newRow("missing and elsewhere")
        << QStringList{"root/missing.jww", "root/d/b.jww", "root/e/x.jww"} << ""
        << QStringList{"b.jww"} << "b.jww" << 0 << "root/missing.jww";
  }
  void startedWithFilesOrAFolderListsAndSelectsThem() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, settings);
    QFETCH(QStringList, selected);
    QFETCH(QString, current);
    QFETCH(int, fileType);
    QFETCH(QString, missing);
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "a");
    testing::WriteJww(d + "b.jww", "b");
    testing::WriteJwc(d + "c.jwc", "", "");
    testing::WriteJww(scratch.Folder("root/e") + "x.jww", "x");
    std::string program = scratch.Folder("bin");
    scratch.File("bin/kelvoran.ini", settings.toStdString() + "[Set]\nFLD2=" + out + "\n");
    Run run(program);
    MainWindow& window = run.Start();
    // As the program gets them: '\' on Windows.
    auto native = [](const std::string& path) { return PathFromQt(PathToQt(path)); };
    std::vector<std::string> paths;
    for (const QString& argument : arguments) paths.push_back(native(scratch.Path() + argument.toStdString()));
    window.OpenPaths(paths);
    d = native(d);

    QCOMPARE(window.SearchFolder(), d);
    QCOMPARE(run.Find<QLineEdit>("Edit1")->text(), QString::fromStdString(d));
    QCOMPARE(run.Find<QComboBox>("ComboBox1")->currentIndex(), fileType);
    QCOMPARE(run.Status(),
             missing.isEmpty()
                 ? QString("%1 Files  パス名「%2」").arg(run.Grid()->model()->rowCount()).arg(QString::fromStdString(d))
                 : U("「%1」が見つかりません。").arg(QString::fromStdString(native(scratch.Path() + missing.toStdString()))));
    QStringList names;
    for (const QModelIndex& index : run.Grid()->selectionModel()->selectedRows()) names << run.Cell(index.row(), 0);
    names.sort();
    QCOMPARE(names, selected);
    QCOMPARE(run.Cell(run.Grid()->currentIndex().row(), 0), current);  // the first one named
    QCOMPARE(window.focusWidget(), run.Grid());

    run.ConvertAndWait();
    for (const char* name : {"a.jww", "b.jww", "c.jwc"})
      QCOMPARE(Exists(out + name), selected.contains(U(name)));
  }

  // A folder that cannot be read says why; one that is gone leaves the tree.
  void aFolderThatCannotBeReadOrIsGoneIsSaidSo() {
    testing::Scratch scratch;
    std::string root = scratch.Folder("root");
    std::string locked = scratch.Folder("root/locked"), gone = scratch.Folder("root/gone");
    scratch.File("root/locked/a.jww");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    run.ChooseSearchFolder(root);
    run.fs.FailFolder(locked, EACCES);
    run.ClickNode(run.Node("locked"));
    QCOMPARE(run.Status(), "フォルダ「" + QString::fromStdString(locked) + U("」を読み込めません（Permission denied）。"));
    QCOMPARE(run.desktop.Beeps, 1);
    QVERIFY(!window.FileListShown());
    QVERIFY(run.Node("locked") != nullptr);

    std::filesystem::remove(testing::FsPath(gone));
    run.Tree()->setFocus();
    QTest::keyClick(run.Tree(), Qt::Key_Up);  // gone sorts before locked
    QCOMPARE(run.Status(), "フォルダ「" + QString::fromStdString(gone) +
                               U("」が見つかりません（No such file or directory）。ツリーから外しました。"));
    QTRY_VERIFY(run.Node("gone") == nullptr);
    QCOMPARE(run.Tree()->currentItem(), run.Tree()->topLevelItem(0));
    QCOMPARE(run.Status(), "フォルダ「" + QString::fromStdString(gone) +
                               U("」が見つかりません（No such file or directory）。ツリーから外しました。"));
    QVERIFY(!window.FileListShown());
    run.ClickNode(run.Tree()->topLevelItem(0));  // the parent lists on a click
    QCOMPARE(run.Status(), "0 Files  パス名「" + QString::fromStdString(root) + "」");
  }

  // The files selected stay selected, wherever a sort, a filter or F5 puts their rows.
  void theSelectedFilesStaySelectedAcrossSortsFiltersAndRefreshes() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    testing::WriteJww(d + "a.jww", "a");
    testing::WriteJwc(d + "b.jwc", "", "");
    testing::WriteJww(d + "c.JWW", "c");
    scratch.File("root/d/d.TXT");
    testing::WriteJwc(d + "e.jwc", "", "");
    scratch.File("root/z.jww");
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d", out);
    auto selection = [&] {
      QStringList names;
      for (const QModelIndex& index : run.Grid()->selectionModel()->selectedRows())
        names << run.Cell(index.row(), 0);
      names.sort();
      return names;
    };
    auto current = [&] { return run.Cell(run.Grid()->currentIndex().row(), 0); };
    run.SelectRows(1, 3);
    const QStringList chosen{"b.jwc", "c.JWW", "d.TXT"};
    QCOMPARE(selection(), chosen);

    run.ClickHeader(0);
    run.ClickHeader(0);  // descending: e d c b a
    QCOMPARE(selection(), chosen);
    QCOMPARE(current(), U("d.TXT"));
    run.ClickHeader(2);  // by type: e b c a d, the three apart
    QCOMPARE(run.Column(0), (QStringList{"e.jwc", "b.jwc", "c.JWW", "a.jww", "d.TXT"}));
    QCOMPARE(selection(), chosen);
    QCOMPARE(current(), U("d.TXT"));
    run.ConvertAndWait();
    QCOMPARE(run.Status(), U("変換作業を完了しました。変換 2 件、スキップ 1 件、失敗 0 件"));
    QVERIFY(!Exists(out + "a.jww") && !Exists(out + "e.jwc"));

    run.Find<QAction>("MnuFileType1")->trigger();  // *.JW? leaves d.TXT out
    QCOMPARE(selection(), (QStringList{"b.jwc", "c.JWW"}));
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(run.Tree()->currentItem()->text(0), U("d"));
    QCOMPARE(selection(), (QStringList{"b.jwc", "c.JWW"}));
    run.ClickHeader(5);  // back to the listing's order
    QCOMPARE(selection(), (QStringList{"b.jwc", "c.JWW"}));
    run.Find<QAction>("MnuFileType5")->trigger();  // *.JWK: none of them, nor any file
    QVERIFY(selection().isEmpty());
    // The empty list's one row is no file: nothing highlights it.
    run.ClickRow(0);
    run.Grid()->setFocus();
    QTest::keyClick(run.Grid(), Qt::Key_Down);
    QVERIFY(run.Grid()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!(run.Grid()->model()->flags(run.Grid()->model()->index(0, 0)) & Qt::ItemIsSelectable));
    // Another folder starts afresh on its first row.
    run.Find<QAction>("MnuFileType0")->trigger();
    run.ClickNode(run.Tree()->topLevelItem(0));
    QCOMPARE(selection(), QStringList{"z.jww"});
  }

  // The header clicks without a mouse: the list's context menu sorts by each column, and
  // its last item restores the listing's order.
  void theListsContextMenuSortsAsTheHeadersDo() {
    testing::Scratch scratch;
    scratch.Folder("root/d");
    for (const char* name : {"a.jww", "b.jwc", "c.JWW"}) scratch.File(std::string("root/d/") + name);
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.StartListing(scratch.Path() + "root/", "d");
    QStringList items;
    auto choose = [&](int item) {
      QTimer::singleShot(0, [&, item] {
        auto* menu = window.findChild<QMenu*>("SortMenu");
        if (menu == nullptr) return;
        items.clear();
        for (QAction* action : menu->actions()) items << action->text();
        for (int i = 0; i <= item; ++i) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
      });
      emit run.Grid()->customContextMenuRequested(QPoint(5, 5));
    };
    choose(0);
    QCOMPARE(items, (QStringList{U("「ファイル名」で並べ替え"), U("「Bytes」で並べ替え"), U("「種類」で並べ替え"),
                                 U("「図面メモ」で並べ替え"), U("「更新日時」で並べ替え"), U("元の順に戻す")}));
    QVERIFY(window.SortDescending());
    choose(0);
    QCOMPARE(run.Column(0), (QStringList{"c.JWW", "b.jwc", "a.jww"}));
    choose(5);
    QCOMPARE(run.Column(0), (QStringList{"a.jww", "b.jwc", "c.JWW"}));
    QVERIFY(!window.SortDescending());
  }

  void escapeStopsTheListing() {
    testing::Scratch scratch;
    scratch.Folder("root");
    for (const char* name : {"a", "b", "c", "d"}) scratch.File(std::string("root/") + name);
    Run run(scratch.Folder("bin"));
    MainWindow& window = run.Start();
    run.ChooseSearchFolder(scratch.Path() + "root/");
    run.desktop.Polls = 0;
    run.desktop.EscapeAtPoll = 3;  // before the third file
    run.ClickNode(run.Tree()->topLevelItem(0));
    QCOMPARE(run.Status(), U("検索を中断しました。"));
    QCOMPARE(run.Column(0), (QStringList{"a", "b"}));
    QVERIFY(window.FileListShown());
  }
};

}  // namespace kelvoran

QTEST_MAIN(kelvoran::WindowTest)
#include "window_test.moc"
