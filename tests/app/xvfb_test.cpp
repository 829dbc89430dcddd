// The real window on a real X display (Xvfb): the program's own start-up, the real desktop
// with Qt's message boxes, and the keyboard. A folder with one output that cannot be
// written is converted, and the failure must be reported on screen.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_desktop.h"
#include "test_support.h"

namespace kelvoran {

namespace {

// Answers every message box as a user who reads it would: records what it says and which
// buttons it offers, then presses Yes or OK. With KELVORAN_XVFB_PICTURES=folder each box
// is also saved there as a picture, to look at.
class BoxReader : public QObject {
 public:
  struct Box {
    QString Text;
    QString Details;
    QStringList Buttons;
    bool HasIcon = false;
  };

  BoxReader() {
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { Answer(); });
    timer_.start();
  }

  std::vector<Box> Boxes;

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    Box seen;
    seen.Text = box->text();
    seen.Details = box->detailedText();
    seen.HasIcon = !box->windowIcon().isNull();
    QAbstractButton* press = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      seen.Buttons << button->text();
      QMessageBox::StandardButton which = box->standardButton(button);
      if (which == QMessageBox::Yes || which == QMessageBox::Ok) press = button;
    }
    Boxes.push_back(seen);
    if (QString folder = qEnvironmentVariable("KELVORAN_XVFB_PICTURES"); !folder.isEmpty())
      box->grab().save(folder + QString("/box-%1.png").arg(Boxes.size()));
    if (press != nullptr) press->click();
  }

  QTimer timer_;
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class XvfbTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    SetUpApplication(*qApp);
  }

  void aBatchWithAnUnwritableOutputReportsTheFailure() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("root/d"), out = scratch.Folder("out");
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) testing::WriteJww(d + name, name);
    scratch.Folder("out/b.jww/x");  // a folder where b.jww's output should go
    std::string program = scratch.Folder("bin");
    scratch.File("bin/kelvoran.ini",
                 "[Set]\nFLD1=" + scratch.Path() + "root/\nFLD2=" + out + "\nFTYP=2\n");

    QtDesktop desktop;
    MainWindow window(desktop, program, SystemFileSystem());
    BoxReader reader;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!window.windowIcon().isNull());

    // By keyboard: rebuild the remembered tree, go to the folder, select every drawing.
    QTest::keyClick(&window, Qt::Key_F5);
    auto* tree = window.findChild<QTreeWidget*>("TreeView1");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    QTest::keyClick(tree, Qt::Key_Down);
    QVERIFY(tree->currentItem() != nullptr);
    QCOMPARE(tree->currentItem()->text(0), U("d"));
    auto* grid = window.findChild<QTableView*>("StringGrid1");
    QCOMPARE(grid->model()->rowCount(), 3);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);

    QSignalSpy finished(&window, &MainWindow::BatchFinished);
    QTest::mouseClick(window.findChild<QPushButton*>("Button4"), Qt::LeftButton);
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    QTRY_VERIFY(!window.BatchRunning() && QApplication::activeModalWidget() == nullptr);

    auto* status = window.findChild<QLabel*>("StatusBar1");
    QCOMPARE(status->text(), U("変換作業を完了しました。変換 2 件、スキップ 0 件、失敗 1 件"));
    QCOMPARE(reader.Boxes.size(), size_t{2});
    const BoxReader::Box& ask = reader.Boxes[0];
    QCOMPARE(ask.Text, U("変換を開始します。よろしいですか？"));
    QVERIFY2(ask.Buttons.join(' ').contains(U("はい")), qPrintable(ask.Buttons.join(' ')));
    QVERIFY(ask.HasIcon);
    const BoxReader::Box& failed = reader.Boxes[1];
    QVERIFY2(failed.Text.startsWith(U("次のファイルを変換できませんでした。\n\n・b.jww：保存先に同じ名前の"
                                      "フォルダがあるため、書き込めません。")),
             qPrintable(failed.Text));
    QCOMPARE(failed.Text.count(U("・")), 1);
    QVERIFY(failed.HasIcon);
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QCOMPARE(testing::JwwFirstLayerByte(out + "c.jww"), 0);
    QVERIFY(testing::Exists(out + "b.jww/x"));

    window.activateWindow();  // back from the message boxes
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(reader.Boxes.back().Text, U("終了します。よろしいですか？"));
    QVERIFY(testing::Exists(program + "kelvoran.ini"));
  }
};

}  // namespace kelvoran

QTEST_MAIN(kelvoran::XvfbTest)
#include "xvfb_test.moc"
