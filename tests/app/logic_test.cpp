// The window's plain parts: the sort order of a header click, the memo text conversion,
// the names shown for file-system bytes, file name patterns, where the settings live, the
// paths of the folder tree, and the batch with its report.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

#include "app/app_paths.h"
#include "app/batch_convert.h"
#include "app/batch_report.h"
#include "app/display_name.h"
#include "app/drawing_memo.h"
#include "app/file_list.h"
#include "app/messages.h"
#include "app/folder_tree.h"
#include "app/row_sort.h"
#include "app/window_placement.h"
#include "app/window_settings.h"
#include "test_support.h"
#include "util/file_io.h"

namespace kelvoran {

namespace {

// The list's sort, step by step as the user's list performs it on its rows.
std::vector<size_t> NaiveSelectionSort(const std::vector<std::string>& keys, bool descending) {
  // Row indices into keys, starting as 0, 1, 2 and so on. Only this list is rearranged; the keys
  // stay where they are, so the result reads as "which row is shown at each place".
  std::vector<size_t> rows(keys.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  // Written as r + 1 < size because the sizes are unsigned: size() - 1 on an empty list would wrap
  // round to a huge number. Lists of no row or one row pass through unchanged.
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    std::string best = keys[rows[r]];
    size_t best_row = r;
    for (size_t s = r + 1; s < rows.size(); ++s) {
      const std::string& cand = keys[rows[s]];
      // Strictly less or greater, so among equal keys the first one met is taken. With <= or >= a
      // later tie would win, and the order of equal rows would differ from the one the tests
      // expect.
      if (descending ? cand > best : cand < best) {
        best = cand;
        best_row = s;
      }
    }
    // The row that stood at r goes to the place the best one left, possibly behind rows with an
    // equal key. That makes this sort unstable, and a stable sort could not stand in for it. When
    // r already holds the best key the swap changes nothing.
    std::swap(rows[r], rows[best_row]);
  }
  return rows;
}

// The real file system, except that putting one chosen output in place fails with EIO,
// as a share that drops its connection in the middle of a batch does.
class FailingRenameFileSystem : public FileSystem {
 public:
  // Takes the full path of the one output that is to fail, spelt exactly as the job will build it:
  // output folder, then file name.
  explicit FailingRenameFileSystem(std::string output) : output_(std::move(output)) {}
  bool PutInPlace(SystemHandle temporary, const std::string& from, const std::string& to) override {
    // Compared as plain text, with no path normalising. Every other output goes through the real
    // call, so its neighbours in the batch are truly written.
    if (to != output_) return FileSystem::PutInPlace(temporary, from, to);
    // errno has to be set before returning false: the batch reports this number as the failure's
    // Error, and the test looks for EIO there.
    errno = EIO;
    return false;
  }

 private:
  std::string output_;
};

}  // namespace

// Qt Test runs each private slot as one test. A slot whose name ends in _data is not a test but
// fills the table for the slot of the same name without the ending, which then runs once per row;
// the names given to QFETCH must match those of addColumn.
class LogicTest : public QObject {
  Q_OBJECT

 private slots:
  void selectionSortKeepsTheListsOwnOrderOfEqualKeys() {
    // Rows 0..3 hold B, A, B, A: the first swap carries row 0 (B) behind row 2 (B).
    std::vector<std::string> keys = {"B", "A", "B", "A"};
    // Ascending, traced: 0 1 2 3 becomes 1 0 2 3 as the A of row 1 comes first, then 1 3 2 0 as
    // the A of row 3 changes places with row 0. Rows 2 and 0 are both B and stay so, where a
    // stable sort would give 1 3 0 2.
    QCOMPARE(SelectionSortOrder(keys, false), (std::vector<size_t>{1, 3, 2, 0}));
    // Descending: row 0 already holds B and stays, row 2 (B) changes places with row 1 (A), and
    // the tie of rows 1 and 3 is left alone, giving 0 2 1 3.
    QCOMPARE(SelectionSortOrder(keys, true), (std::vector<size_t>{0, 2, 1, 3}));
    // Lists with nothing to compare: no rows give no order, and a single row gives itself.
    QCOMPARE(SelectionSortOrder({}, false), std::vector<size_t>{});
    QCOMPARE(SelectionSortOrder({"X"}, true), std::vector<size_t>{0});
  }

  void selectionSortMatchesTheStepwiseSortOnManyLists() {
    // A fixed seed, so every run sorts the same lists and a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
      // 0 to 59 rows, so empty and one-row lists turn up among the rounds too.
      size_t n = random() % 60;
      int alphabet = 1 + static_cast<int>(random() % 6);  // few values: many ties
      std::vector<std::string> keys(n);
      for (std::string& key : keys) {
        // Keys of 0 to 2 letters: empty keys and keys that are the beginning of another are
        // compared as well. The spaces are only room for the letters put in next.
        key.assign(random() % 3, ' ');
        for (char& c : key) c = static_cast<char>('a' + random() % alphabet);
        if (random() % 5 == 0) key += '\xE3';  // bytes above 0x7F sort after ASCII
      }
      for (bool descending : {false, true})
        QCOMPARE(SelectionSortOrder(keys, descending), NaiveSelectionSort(keys, descending));
    }
  }

  // Each row gives the bytes of a memo and the text expected on screen. Bytes that form no
  // character turn into U+FFFD, while the good characters around them are kept.
  void shiftJisMemosBecomeUtf8AndBadBytesAreReplaced_data() {
    QTest::addColumn<QByteArray>("sjis");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("plan A") << QString("plan A");
    QTest::newRow("kanji") << QByteArray("\x90\x7D\x96\xCA") << QString::fromUtf8("図面");
    // The second byte of this character is 0x5C, the code of a backslash in ASCII. A conversion
    // that looked at single bytes would split the character there.
    QTest::newRow("trail 0x5C") << QByteArray("\x95\x5C") << QString::fromUtf8("表");
    QTest::newRow("half-width kana") << QByteArray("\xB1\xB2") << QString::fromUtf8("ｱｲ");
    // The literal is cut in two because a hex escape takes in every hex digit after it: written in
    // one piece, the b would become part of the number.
    QTest::newRow("bad lead byte") << QByteArray("a\xFF" "b") << QString::fromUtf8("a\uFFFDb");
    // A lead byte with nothing after it gives one replacement character, and the conversion must
    // not read past the end to look for its second byte.
    QTest::newRow("lead byte at the end") << QByteArray("ab\x90") << QString::fromUtf8("ab\uFFFD");
  }
  void shiftJisMemosBecomeUtf8AndBadBytesAreReplaced() {
    // The column is a QByteArray rather than a QString because the input is not valid Unicode; its
    // bytes have to reach ShiftJisToUtf8 unchanged.
    QFETCH(QByteArray, sjis);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(ShiftJisToUtf8(sjis.toStdString())), shown);
  }

  // Valid UTF-8 is shown as it is, and only names that fail that check are read as code page 932.
  // The check has to be strict, since the bytes of many CP932 names look like UTF-8 at the start.
  void namesThatAreNotUtf8AreShownFromCodePage932_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8 stays") << QByteArray("平面図.jww") << QString::fromUtf8("平面図.jww");
    QTest::newRow("Shift-JIS") << QByteArray("\x95\xBD\x96\xCA\x90\x7D.jww")
                               << QString::fromUtf8("平面図.jww");
    QTest::newRow("CP932 extension (circled 1)") << QByteArray("\x87\x40") << QString::fromUtf8("①");
    QTest::newRow("trail byte 0x5C") << QByteArray("\x95\x5C") << QString::fromUtf8("表");
    // Bytes that happen to start a UTF-8 sequence but do not finish one.
    QTest::newRow("cut UTF-8 lead") << QByteArray("\xE5\x9B") << QString::fromUtf8("蝗");
    // C0 AF would be "/" written in two bytes, a form UTF-8 forbids. A lax decoder would show a
    // separator inside a name; here the two bytes are read as two half-width kana instead.
    QTest::newRow("overlong slash is not UTF-8") << QByteArray("\xC0\xAF") << QString::fromUtf8("ﾀｯ");
    // ED A0 80 encodes a surrogate, which UTF-8 does not allow. Read as CP932, the first two bytes
    // form one character and the 80 left over becomes U+FFFD.
    QTest::newRow("surrogate is not UTF-8") << QByteArray("\xED\xA0\x80")
                                            << QString::fromUtf8("\u605D\uFFFD");
    QTest::newRow("plain ASCII") << QByteArray("a b.JWC") << QString("a b.JWC");
    // One folder in CP932 and the next in UTF-8, as happens where folders were made by different
    // systems. Each name has to be judged by itself: reading the whole path as CP932 because of
    // the first folder would garble the second.
    QTest::newRow("CP932 folder in a UTF-8 path") << QByteArray("/srv/2024\x94\x4e\x93\x78/平面図/")
                                                  << QString::fromUtf8("/srv/2024年度/平面図/");
  }
  void namesThatAreNotUtf8AreShownFromCodePage932() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(DisplayName(bytes.toStdString()), shown);
  }

  void aStoppedBatchStartsNoFurtherFile() {
    testing::Scratch scratch;
    // The folder paths come back with their separator at the end, which is why names are simply
    // added to them here and in the tests below.
    std::string d = scratch.Folder("d"), out = scratch.Folder("out");
    for (const char* name : {"a.jww", "c.jww", "d.jww"}) testing::WriteJww(d + name, name);
    scratch.File("d/b.txt");
    BatchSettings one_worker;  // with more, d.jww may be under way before c.jww's step
    one_worker.Workers = 1;
    // Four names are handed over, but b.txt is no drawing: it is counted as skipped and takes no
    // step, hence a Total of 3 below.
    BatchJob job(d, {"a.jww", "b.txt", "c.jww", "d.jww"}, out, SystemFileSystem(), one_worker);
    std::vector<size_t> numbers;
    // The callback is called as a file's conversion starts. A failing QCOMPARE in here returns
    // from the lambda only, so the batch runs on and the test is still marked as failed.
    job.Run([&](const BatchJob::Step& step) {
      QCOMPARE(step.Total, size_t{3});
      numbers.push_back(step.Number);
      // Stop is asked for from inside the run. The file under way is finished, which is why c.jww
      // is expected among the outputs, and d.jww is not begun.
      if (step.Number == 2) job.Stop();  // while c.jww is converted
    });
    QCOMPARE(numbers, (std::vector<size_t>{1, 2}));
    BatchSummary summary = job.Summary();
    // All four names must be accounted for: a.jww and c.jww converted, b.txt skipped, d.jww not
    // started, 2 + 1 + 0 + 1.
    QCOMPARE(summary.Converted, 2);
    QCOMPARE(summary.Skipped, 1);
    QCOMPARE(summary.Failed, 0);
    QCOMPARE(summary.NotStarted, 1);
    QVERIFY(summary.Stopped);
    QVERIFY(testing::Exists(out + "c.jww"));
    QVERIFY(!testing::Exists(out + "d.jww"));
  }

  // The outputs go in place a group at a time: one that cannot be put in place fails
  // alone, with the system's error, and leaves neither its output nor a temporary file;
  // the others of its group are in place.
  void anOutputThatCannotBePutInPlaceFailsAloneWithItsError() {
    testing::Scratch scratch;
    std::string d = scratch.Folder("d"), out = scratch.Folder("out");
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) testing::WriteJww(d + name, name);
    // Declared before the job, which works through it, so that it is still there as long as the
    // job is.
    FailingRenameFileSystem fs(out + "b.jww");
    BatchJob job(d, {"a.jww", "b.jww", "c.jww"}, out, fs);
    job.Run();
    BatchSummary summary = job.Summary();
    QCOMPARE(summary.Converted, 2);
    QCOMPARE(summary.Failed, 1);
    QCOMPARE(summary.Failures.size(), size_t{1});
    // The failure carries the file's name alone, without its folder, together with the cause and
    // the errno left by PutInPlace.
    QCOMPARE(summary.Failures[0].Name, std::string("b.jww"));
    QVERIFY(summary.Failures[0].Why == Cause::CannotWrite);
    QCOMPARE(summary.Failures[0].Error, EIO);
    // The first and the last file are read back from the output folder: a failure in the middle
    // must hold back neither the file before it nor the one after it.
    QCOMPARE(testing::JwwFirstLayerByte(out + "a.jww"), 0);
    QCOMPARE(testing::JwwFirstLayerByte(out + "c.jww"), 0);
    // The folder is listed through the real file system. Exactly two entries means that neither
    // b.jww nor a temporary file of it was left behind.
    std::vector<FolderEntry> entries;
    ListFolder(out, entries, SystemFileSystem());
    QCOMPARE(entries.size(), size_t{2});
  }

  void theBatchReportGivesCountsAndEveryFailureWithItsReason() {
    // The summary is filled by hand, so the texts are checked without running a batch. Refused and
    // NotStarted are still 0 here, and the first sentence leaves such counts out.
    BatchSummary summary;
    summary.Converted = 12;
    summary.Skipped = 1;
    summary.Failed = 2;
    QCOMPARE(QString::fromStdString(BatchResultText(summary)),
             QString::fromUtf8("変換作業を完了しました。変換 12 件、スキップ 1 件、失敗 2 件"));
    // With these set, the same text gains the two further counts, and Stopped changes its opening
    // from finished to cancelled.
    summary.Refused = 4;
    summary.NotStarted = 3;
    summary.Stopped = true;
    QCOMPARE(QString::fromStdString(BatchResultText(summary)),
             QString::fromUtf8("変換作業をキャンセルしました。変換 12 件、スキップ 1 件、失敗 2 件、見送り 4 件、未処理 3 件"));

    // Five failures whose names are in CP932 bytes, as a disk may hold them; the texts must show
    // them converted.
    for (int i = 0; i < 5; ++i)
      summary.Failures.push_back({"\x95\xBD\x96\xCA\x90\x7D" + std::to_string(i) + ".jww",
                                  ItemResult::Failed, Cause::CannotWrite,
                                  "cannot create the output in /mnt/out/: No space left on device", ENOSPC});
    // The second entry is replaced by another cause, with no system words and no error number, so
    // the list shows two kinds of reason.
    summary.Failures[1] = {"a.jww", ItemResult::Refused, Cause::OutputIsSource, "", 0};
    // The box speaks Japanese alone; the system's words are in the details.
    QStringList lines = QString::fromStdString(FailureListText(summary, 3)).split('\n');
    // CannotWrite together with ENOSPC gives the sentence for a full disk. It is chosen by the
    // error number, not by the English words of the entry.
    const QString full = QString::fromUtf8("ディスクの空き容量が足りないため、保存先のファイルを書き込めません。");
    // With a limit of 3, the first three of the five failures are listed and the last line says
    // that 2 more are in the details.
    QCOMPARE(lines, (QStringList{
                        QString::fromUtf8("次のファイルを変換できませんでした。"), QString(),
                        QString::fromUtf8("・平面図0.jww：") + full,
                        QString::fromUtf8("・a.jww：保存先のファイルが元のファイルそのものです。"),
                        QString::fromUtf8("・平面図2.jww：") + full,
                        QString::fromUtf8("ほか 2 件は詳細をご覧ください。")}));
    // The details have no limit: five lines, one for each failure. Every line ends in a line
    // break, so the split gives an empty sixth element.
    QStringList details = QString::fromStdString(FailureDetails(summary)).split('\n');
    QCOMPARE(details.size(), 6);
    // In the details the system's own words follow the Japanese sentence, in full-width brackets.
    QCOMPARE(details[0], QString::fromUtf8("・平面図0.jww：") + full +
                             QString::fromUtf8("（cannot create the output in /mnt/out/: No space left on device）"));
    QVERIFY(BatchNeedsReport(summary));
  }

  // Skipped files are named in the details after the failures; a drawing's name on a file
  // that is no drawing opens the box on its own, other extensions do not.
  void skippedFilesAreNamedInTheDetails() {
    const FormatRow* jww = FormatForFileName("a.jww");
    BatchSummary summary;
    summary.Skipped = 1;
    // A file that does not claim to be a drawing: skipping it is expected in a mixed folder, so it
    // does not open the report by itself.
    summary.Skips.push_back({"notes.txt", ItemResult::Skipped, Cause::NotADrawing, "not a drawing", 0});
    QVERIFY(!BatchNeedsReport(summary));
    summary.Skipped = 2;
    // This entry also carries the format its extension stands for. The format supplies the "JWW"
    // in the sentence below, and a drawing's name on unreadable contents is what makes the report
    // necessary.
    summary.Skips.push_back({"zero.jww", ItemResult::Skipped, Cause::WrongSignature, "wrong signature for JWW", 0, jww});
    QVERIFY(BatchNeedsReport(summary));
    // Nothing failed, so the text opens with the notice about unreadable drawings. Its count of 2
    // covers both skipped files, not just the one with a drawing's extension.
    QCOMPARE(QString::fromStdString(FailureListText(summary, 20)),
             QString::fromUtf8("図面の拡張子を持つのに図面として読めないファイルがあります。\n\n"
                               "スキップした 2 件のファイルと理由は詳細をご覧ください。"));
    // With no failures the list starts right at the heading of the skipped files, with no empty
    // line before it.
    QCOMPARE(QString::fromStdString(FailureDetails(summary)),
             QString::fromUtf8("スキップしたファイル：\n"
                               "・notes.txt：図面ファイルではありません。（not a drawing）\n"
                               "・zero.jww：ファイルが壊れているか、JWW 形式の図面ではありません。（wrong signature for JWW）\n"));
    // Once there is a failure, it comes first, then an empty line, then the heading of the skipped
    // files. Only these three lines are compared, as the rest was checked above.
    summary.Failures.push_back({"b.jww", ItemResult::Failed, Cause::CannotRead, "cannot read the file: Input/output error"});
    QCOMPARE(QString::fromStdString(FailureDetails(summary)).split('\n').mid(0, 3),
             (QStringList{QString::fromUtf8("・b.jww：元のファイルを読み込めません。（cannot read the file: Input/output error）"),
                          QString(), QString::fromUtf8("スキップしたファイル：")}));
  }

  // Each cause reads as its own Japanese sentence, chosen by its code and error number.
  void causesAreSaidInJapanese_data() {
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    // The cause goes into the table as an int, a type Qt's test data can hold without registering
    // the enum; the test turns it back before the call.
    auto row = [](const char* name, Cause cause, int error, const char* text) {
      QTest::newRow(name) << static_cast<int>(cause) << error << QString::fromUtf8(text);
    };
    row("disk full", Cause::CannotWrite, ENOSPC, "ディスクの空き容量が足りないため、保存先のファイルを書き込めません。");
    // EACCES and EROFS share one sentence: either way the user cannot write to that folder. ENOSPC
    // and ENOENT have their own, and other errors such as EIO fall to the general sentence.
    row("no right to write", Cause::CannotWrite, EACCES, "保存先フォルダに書き込む権限がありません。");
    row("read-only disk", Cause::CannotWrite, EROFS, "保存先フォルダに書き込む権限がありません。");
    row("output folder gone", Cause::CannotWrite, ENOENT, "保存先フォルダが見つかりません。");
    row("other write failure", Cause::CannotWrite, EIO, "保存先のファイルを書き込めません。");
    row("folder at the output name", Cause::OutputIsFolder, 0, "保存先に同じ名前のフォルダがあるため、書き込めません。");
    // Only where the system keeps the read-only mark is a refusal the mark, not the rights.
    row("previous output kept", Cause::CannotBackUp, EACCES,
        kReadOnlyMarkKept ? "以前の保存先ファイルかバックアップ（.BAK）が読み取り専用のため、変換せずにそのまま残しました。"
                          : "以前の保存先ファイルをバックアップ（.BAK）に移せません。");
    // The same cause with an error that says nothing about a read-only mark gives the general
    // sentence on every system, unlike the row before it.
    row("previous output not moved", Cause::CannotBackUp, EIO, "以前の保存先ファイルをバックアップ（.BAK）に移せません。");
    row("held by another program", Cause::HeldOpen, EBUSY,
        "ほかのプログラムがこのファイルを開いています。そのプログラムでファイルを閉じてから、もう一度変換してください。");
    row("source unreadable", Cause::CannotRead, EIO, "元のファイルを読み込めません。");
    row("source damaged", Cause::NotReadable, 0, "ファイルが壊れているか、JWW 形式の図面ではありません。");
    row("source changed", Cause::SourceChanged, 0, "変換中に元のファイルが書き換えられました。");
    row("bound image", Cause::BoundImage, 0, "図面に同梱された画像を展開または格納できません。");
  }
  void causesAreSaidInJapanese() {
    QFETCH(int, cause);
    QFETCH(int, error);
    QFETCH(QString, text);
    // The format name is passed for every row, though only the sentence about a damaged source has
    // a place for it.
    QCOMPARE(QString::fromStdString(ui::CauseText(static_cast<Cause>(cause), error, "JWW")), text);
  }

  // If the first path were filled in and the result then searched for the second place, the %2
  // inside "/in/%2/a.jww" would be taken for that place and the target path would land in the
  // middle of the source path.
  void aPlaceInsideAPathIsNotFilledAgain() {
    // Whole sentences are filled in one pass: a folder named "%2" stays "%2".
    QCOMPARE(QString::fromStdString(ConversionStatusText("/in/%2/a.jww", "/out/%1/a.jww")),
             QString::fromUtf8("ファイル「/in/%2/a.jww」→「/out/%1/a.jww」変換中です。"));
  }

  void patternsMatchLikeTheFilterTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // "*.*" stands for every file, even one without a dot. Matched letter by letter, "README"
    // would be left out.
    QTest::newRow("all, no dot") << "README" << "*.*" << true;
    QTest::newRow("case") << "Plan.JwW" << "*.jww" << true;
    QTest::newRow("? is one char") << "a.jwc" << "*.jw?" << true;
    // A "?" has to take exactly one character, so it does not match at the end of the name.
    QTest::newRow("? needs a char") << "a.jw" << "*.jw?" << false;
    // The last character is three bytes in UTF-8 and still counts as one for "?". Going byte by
    // byte would refuse this name.
    QTest::newRow("? is one UTF-8 char") << QString::fromUtf8("a.jwあ") << "*.jw?" << true;
    // The pattern must cover the name to its end: "*.jww" is not satisfied by finding ".jww"
    // somewhere inside.
    QTest::newRow("longer ext") << "a.jwww" << "*.jww" << false;
    // The star has to reach past the first dot. A match that stopped at the first one would
    // compare "b.jwk" with "jwk" and fail.
    QTest::newRow("two dots") << "a.b.jwk" << "*.jwk" << true;
  }
  void patternsMatchLikeTheFilterTable() {
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(MatchesPattern(name.toStdString(), pattern.toStdString()), matches);
  }

  void sizesAreRightAlignedAndNeverCut() {
    // Three digits in a field of 6 get three spaces before them; a number longer than its field,
    // as in the next line, is given whole and makes the field wider.
    QCOMPARE(PadSize(123, 6), std::string("   123"));
    QCOMPARE(PadSize(1234567, 3), std::string("1234567"));
    // 20 by 8 leaves a remainder and gives 3, not 2, so a part of a character is not dropped; 64
    // by 8 divides evenly and gives 8.
    QCOMPARE(SizeFieldWidth(20, 8), 3);
    QCOMPARE(SizeFieldWidth(64, 8), 8);
  }

  // Two screens side by side: the primary one and a smaller one to its right.
  void aWindowOffEveryScreenMovesOntoThePrimaryOne_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("shown");
    // The middle of the primary screen for a window of 696 by 478: (1920 - 696) / 2 = 612 and
    // (1080 - 478) / 2 = 301.
    const QRect centred(612, 301, 696, 478);
    QTest::newRow("on the primary screen") << QRect(190, 109, 696, 478) << QRect(190, 109, 696, 478);
    QTest::newRow("on the second screen") << QRect(2000, 300, 696, 478) << QRect(2000, 300, 696, 478);
    // This window covers x from -600 to 96, so 96 pixels of its top edge can still be grabbed and
    // it stays put. The sliver row further down leaves only 16 (-680 + 696) and is moved.
    QTest::newRow("mostly off, top edge reachable") << QRect(-600, 50, 696, 478) << QRect(-600, 50, 696, 478);
    QTest::newRow("right of every screen") << QRect(3300, 100, 696, 478) << centred;
    // The second screen is only 1024 high, so a top at 1020 leaves 4 rows visible. The primary
    // screen goes down to 1080 but ends at x = 1920, so it does not help.
    QTest::newRow("below the second screen") << QRect(2000, 1020, 696, 478) << centred;
    QTest::newRow("above the top") << QRect(190, -500, 696, 478) << centred;
    QTest::newRow("only a sliver on screen") << QRect(-680, 50, 696, 478) << centred;
    // Too large for the primary screen both ways, so it is cut to 1920 by 1080 and fills that
    // screen.
    QTest::newRow("larger than the screen") << QRect(-9000, 0, 3000, 2000) << QRect(0, 0, 1920, 1080);
    // Top edge on a screen, but no mouse reaches the other edges.
    QTest::newRow("wider than both screens") << QRect(0, 0, 5000, 700) << QRect(0, 190, 1920, 700);
    // Only the side that is too long is cut, and the window is then centred: height 4000 becomes
    // 1080, and (1920 - 800) / 2 = 560. In the row before, 5000 wide becomes 1920 and (1080 - 700)
    // / 2 = 190.
    QTest::newRow("taller than any screen") << QRect(100, 0, 800, 4000) << QRect(560, 0, 800, 1080);
    // Wider than the primary screen, yet left alone: it reaches from 1000 to 3000 and the two
    // screens together go to 3200, so its edges can be reached.
    QTest::newRow("across both screens") << QRect(1000, 100, 2000, 600) << QRect(1000, 100, 2000, 600);
  }
  void aWindowOffEveryScreenMovesOntoThePrimaryOne() {
    QFETCH(QRect, saved);
    QFETCH(QRect, shown);
    const QRect primary(0, 0, 1920, 1080);
    // The screens are given as plain rectangles, so no real display is needed. The primary one is
    // passed a second time as the place to move a window to.
    QCOMPARE(PlaceOnScreens(saved, {primary, QRect(1920, 0, 1280, 1024)}, primary), shown);
  }

  // The choice is made of facts, so every Windows case is checked here on any system.
  void onWindowsOnlyAPortableProgramKeepsItsSettingsBesideIt_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("known");  // whether the user's folders are known
    QTest::addColumn<bool>("beside");
    QTest::newRow("writable folder of its own") << "D:\\ツール\\Kelvoran\\" << true << true << true;
    QTest::newRow("on a share") << "\\\\server\\tools\\Kelvoran\\" << true << true << true;
    QTest::newRow("not writable") << "D:\\ツール\\Kelvoran\\" << false << true << false;
    // Being able to write there is not enough: an administrator can write to Program Files, but
    // the settings still belong in the user's folders.
    QTest::newRow("Program Files, though writable") << "C:\\Program Files\\Kelvoran\\" << true << true << false;
    // The same folder in another case, with forward slashes and no separator at the end. Windows
    // takes both spellings for one folder, so the comparison has to as well.
    QTest::newRow("Program Files spelt otherwise") << "c:/PROGRAM FILES/Kelvoran" << true << true << false;
    QTest::newRow("Program Files (x86)") << "C:\\Program Files (x86)\\Kelvoran\\" << true << true << false;
    QTest::newRow("Program Files itself") << "C:\\Program Files\\" << true << true << false;
    // The comparison must stop at the end of a name: "Program Files Old" begins with "Program
    // Files" but is another folder.
    QTest::newRow("a name that begins alike") << "C:\\Program Files Old\\Kelvoran\\" << true << true << true;
    // With no user's folder to go to, the program's own folder is used even when installed, so
    // that there is some place for the settings.
    QTest::newRow("installed, user's folders unknown") << "C:\\Program Files\\Kelvoran\\" << true << false
                                                       << true;
  }
  void onWindowsOnlyAPortableProgramKeepsItsSettingsBesideIt() {
    QFETCH(QString, program);
    QFETCH(bool, writable);
    QFETCH(bool, known);
    QFETCH(bool, beside);
    WindowsFolders folders{"C:\\Program Files", "C:\\Program Files (x86)\\", "", ""};
    // The known folders are given both with and without a separator at the end, here and below, so
    // the paths built from them must have exactly one either way.
    if (known) {
      folders.AppData = "C:\\Users\\山田\\AppData\\Roaming";
      folders.LocalAppData = "C:\\Users\\山田\\AppData\\Local\\";
    }
    const std::string folder = program.toStdString();
    const AppPaths paths = ChooseWindowsAppPaths(folder, writable, folders);
    // ProgramFolder is expected to end in a separator: one already there is kept as written, and a
    // '\\' is added where there is none. back() needs a name that is not empty, which holds for
    // every row.
    const std::string ending = folder.back() == '/' || folder.back() == '\\' ? folder : folder + '\\';
    QCOMPARE(paths.ProgramFolder, ending);
    if (beside) {
      QCOMPARE(paths.IniPath, ending + "kelvoran.ini");
      QCOMPARE(paths.TempImageFolder, ending + "TEMP\\");
    } else {
      QCOMPARE(QString::fromStdString(paths.IniPath),
               QString::fromUtf8("C:\\Users\\山田\\AppData\\Roaming\\Kelvoran\\kelvoran.ini"));
      QCOMPARE(QString::fromStdString(paths.TempImageFolder),
               QString::fromUtf8("C:\\Users\\山田\\AppData\\Local\\Kelvoran\\TEMP\\"));
    }
  }

  // Older programs on Windows wrote their folders in the ANSI code page, CP932.
  void foldersOfAWindowsSettingsFileComeBackAsUtf8_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("ASCII") << QByteArray("C:\\plans\\") << QByteArray("C:\\plans\\");
    QTest::newRow("UTF-8, as this program writes") << QByteArray("C:\\図面\\") << QByteArray("C:\\図面\\");
    QTest::newRow("CP932") << QByteArray("C:\\\x90\x7D\x96\xCA\\") << QByteArray("C:\\図面\\");
    // The second byte of the folder's character is 0x5C, the same as a separator. Splitting the
    // path before converting it would cut the name in two.
    QTest::newRow("CP932 with a 0x5C trail byte") << QByteArray("\\\\srv\\\x95\x5C\\")
                                                  << QByteArray("\\\\srv\\表\\");
    // Bytes that are neither UTF-8 nor CP932 come back untouched, with no U+FFFD as in a memo: a
    // replaced byte would make it the name of another folder.
    QTest::newRow("neither stays as it is") << QByteArray("C:\\\xFF\\") << QByteArray("C:\\\xFF\\");
  }
  void foldersOfAWindowsSettingsFileComeBackAsUtf8() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, folder);
    QCOMPARE(QByteArray::fromStdString(FolderFromWindowsSettings(value.toStdString())), folder);
  }

  // Fields in the order Left, Top, Width, Height, Panel1Width, ColumnWidths[0..5].
  void damagedSettingsAreKeptWithinSensibleRanges_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<int>>("fields");
    // The default widths of the six columns. Rows that do not touch the columns expect these back
    // unchanged.
    const QList<int> columns{110, 56, 40, 150, 128, 32};
    // Values within range are taken as they are, even a slightly negative left edge. Only the
    // first column is given, so the other five keep their defaults through mid(1).
    QTest::newRow("sensible values stay")
        << QByteArray("[Form]\nF1_X=-8\nF1_Y=20\nF1_W=1200\nF1_H=900\n[Comp]\nF1P1=300\nF1S0=200\n")
        << (QList<int>{-8, 20, 1200, 900, 300, 200} << columns.mid(1));
    // 0 hid the file names for good: it was saved back at every close.
    QTest::newRow("columns of no width")
        << QByteArray("[Comp]\nF1S0=0\nF1S1=-5\nF1S5=xyz\n")
        << QList<int>{190, 109, 696, 478, 160, 24, 24, 40, 150, 128, 24};
    // The fourth column is brought down to 4000, the most a column may have, and its neighbours
    // are not affected.
    QTest::newRow("column past any screen") << QByteArray("[Comp]\nF1S3=99999\n")
                                            << QList<int>{190, 109, 696, 478, 160, 110, 56, 40, 4000, 128, 32};
    // The tree pane is raised to 40, so that there is something left to see and drag.
    QTest::newRow("tree pane hidden") << QByteArray("[Comp]\nF1P1=0\n")
                                      << (QList<int>{190, 109, 696, 478, 40} << columns);
    // 5000 is cut to 600, which is the window's 800 less 200. The limit depends on the width, so
    // the width must be put in order before the pane.
    QTest::newRow("tree pane wider than the window")
        << QByteArray("[Form]\nF1_W=800\n[Comp]\nF1P1=5000\n") << (QList<int>{190, 109, 800, 478, 600} << columns);
    // A word and a negative number both give the smallest window, 320 by 240, not the default one.
    // The pane's default of 160 no longer fits and becomes 320 - 200 = 120.
    QTest::newRow("window of no size, malformed")
        << QByteArray("[Form]\nF1_W=abc\nF1_H=-1\n") << (QList<int>{190, 109, 320, 240, 120} << columns);
    // Both ends of a 32-bit int: the values must be limited before anything is added to them or
    // taken from them, as that could overflow.
    QTest::newRow("extremes of 32 bits")
        << QByteArray("[Form]\nF1_X=2147483647\nF1_Y=-2147483648\nF1_W=2147483647\nF1_H=-2147483648\n")
        << (QList<int>{16384, -16384, 16384, 240, 160} << columns);
  }
  void damagedSettingsAreKeptWithinSensibleRanges() {
    QFETCH(QByteArray, ini);
    QFETCH(QList<int>, fields);
    testing::Scratch scratch;
    const std::string path = scratch.File("kelvoran.ini", ini.toStdString());
    // Starts with the defaults, and LoadSettings changes only what the file gives; that is how the
    // rows above can leave keys out.
    WindowSettings settings;
    LoadSettings(path, settings, SystemFileSystem());
    // The values are gathered in the order of the table's fields, so one comparison covers them
    // all and a mismatch shows its place in the list.
    QList<int> read{settings.Left, settings.Top, settings.Width, settings.Height, settings.Panel1Width};
    for (int width : settings.ColumnWidths) read << width;
    QCOMPARE(read, fields);
  }

  // A folder of a Japanese user on a share: 180 characters and more, past the 511 bytes a
  // fixed read size once cut it to (here inside a character). The settings file is read
  // once and replaced once, and what is not the window's own survives.
  void settingsAreSavedInOneReplaceAndReadWhole() {
    testing::Scratch scratch;
    // Each round adds 19 bytes (six characters of three bytes and the separator), so 28 rounds
    // bring the 3 bytes to 535. Byte 511 then falls after two of the three bytes of a character.
    std::string folder = "/s/";
    while (folder.size() < 529) folder += "図面フォルダ/";
    // Everything here must survive except the old FLD1: the comment, a foreign section, a foreign
    // key after the window's own, and the CRLF line ends.
    const std::string path = scratch.File(
        "kelvoran.ini", "; note\r\n[Other]\r\nx=1\r\n[Set]\r\nFLD1=/old/\r\nKEEP=yes\r\n");
    // Passes every call on to the real file system and only counts, so the file is really read and
    // replaced while the test learns how often.
    struct Counting : FileSystem {
      int Reads = 0, Replaces = 0;
      SystemHandle OpenForReading(const std::string& p, Links links) override {
        ++Reads;
        return FileSystem::OpenForReading(p, links);
      }
      bool PutInPlace(SystemHandle t, const std::string& from, const std::string& to) override {
        ++Replaces;
        return FileSystem::PutInPlace(t, from, to);
      }
    } counting;
    WindowSettings saved;
    saved.SearchFolder = folder + "検索/";
    saved.OutputFolder = folder;
    QVERIFY(SaveSettings(path, saved, counting));
    // One read and one replace for all the values together. Saving key by key would show a higher
    // count, and another program could then find the file half updated.
    QCOMPARE(counting.Reads, 1);
    QCOMPARE(counting.Replaces, 1);
    const std::string content = testing::ReadFile(path);
    // rfind with position 0 tests the beginning of the text only: the lines before FLD1 must be
    // unchanged, byte for byte, and FLD1 must keep its place in its section.
    QVERIFY(content.rfind("; note\r\n[Other]\r\nx=1\r\n[Set]\r\nFLD1=", 0) == 0);
    QVERIFY(content.find("\r\nKEEP=yes\r\n") != std::string::npos);
    WindowSettings read;
    LoadSettings(path, read, SystemFileSystem());
    QCOMPARE(read.SearchFolder, saved.SearchFolder);
    QCOMPARE(read.OutputFolder, folder);
  }

  // Two windows closing together, as at a logout, over and over: every file a reader
  // finds is the whole settings of one of them, with the foreign lines, never a mixture.
  void twoWindowsSavingTogetherLeaveOnesWholeSettings() {
    testing::Scratch scratch;
    const std::string start = "; note\n[Other]\nx=1\n";
    const std::string path = scratch.File("kelvoran.ini", start);
    WindowSettings first, second;
    // The two windows differ in several fields of both sections, so a file with some values of
    // each matches neither expected text.
    first.Left = 11;
    first.OutputFolder = "/first/";
    second.Left = 22;
    second.Width = 900;
    second.ColumnWidths = {60, 61, 62, 63, 64, 65};
    second.OutputFolder = "/second/";
    second.FileType = 4;
    // Gives the file one window would leave when saving by itself over the starting lines. Saving
    // over the other window's file must give the same text, since each save sets all the window's
    // keys and keeps the foreign lines.
    auto alone = [&](const WindowSettings& settings) {
      const std::string one = scratch.File("alone.ini", start);
      SaveSettings(one, settings, SystemFileSystem());
      return testing::ReadFile(one);
    };
    // The starting text counts as whole too, as the reader may look before the first save is in
    // place.
    const std::string expected[] = {start, alone(first), alone(second)};
    // If both windows gave the same text, a mixture could not be told from a whole file and the
    // test would prove nothing.
    QVERIFY(expected[1] != expected[2]);

    // Set and read from different threads, so it and the failure count are atomic.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    auto writer = [&](const WindowSettings& settings) {
      for (int i = 0; i < 200; ++i)
        if (!SaveSettings(path, settings, SystemFileSystem())) ++failures;
    };
    // Not atomic, because only the reader writes it and it is looked at only after the reader has
    // been joined.
    std::string odd;
    std::thread reader([&] {
      while (!done) {
        ByteString content;
        // A read that fails is passed over; only contents that were read and match none of the
        // three texts count as a mixture.
        if (ReadWholeFile(path, content, SystemFileSystem()) &&
            std::find(std::begin(expected), std::end(expected), content) == std::end(expected)) {
          // The first odd text is kept, to be shown by the comparison below, and the reader stops.
          // The writers still run to their end.
          odd = content;
          done = true;
        }
      }
    });
    // std::thread copies its arguments, so std::cref is used to hand over the two settings
    // themselves. They live until both threads are joined.
    std::thread a(writer, std::cref(first)), b(writer, std::cref(second));
    a.join();
    b.join();
    // The order matters: the writers are joined first so that the reader watches all their saves,
    // then done lets the reader leave its loop. Joining the reader before setting done could wait
    // for ever.
    done = true;
    reader.join();
    QCOMPARE(odd, std::string());
#ifndef _WIN32
    // Windows may refuse a rename over a file another thread has open; the write then
    // fails whole and the file stays as it was, which the reader would have caught.
    QCOMPARE(failures.load(), 0);
#endif
    // Whichever window saved last, its whole text must be the one that remains, and the starting
    // text must be gone.
    const std::string last = testing::ReadFile(path);
    QVERIFY(last == expected[1] || last == expected[2]);
  }

  // Below the search folder the names go on with the separator that ends it.
  void aFolderOfTheTreeIsSpeltLikeItsSearchFolder_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("inner");
#ifdef _WIN32
    QTest::newRow("drive") << QString::fromUtf8("C:\\図面\\") << QString::fromUtf8("C:\\図面\\a\\b\\");
    QTest::newRow("drive root") << "C:\\" << "C:\\a\\b\\";
    QTest::newRow("share") << "\\\\server\\share\\" << "\\\\server\\share\\a\\b\\";
    QTest::newRow("slashes") << "C:/plans/" << "C:/plans/a/b/";
#else
    QTest::newRow("root") << "/" << "/a/b/";
    QTest::newRow("folder") << QString::fromUtf8("/home/u/図面/") << QString::fromUtf8("/home/u/図面/a/b/");
    // Outside Windows a backslash is an ordinary character of a name, so the root must not be
    // taken for a path that mixes separators, and the names below it go on with "/".
    QTest::newRow("a backslash is part of a name") << "/srv/x\\/" << "/srv/x\\/a/b/";
#endif
  }
  void aFolderOfTheTreeIsSpeltLikeItsSearchFolder() {
    QFETCH(QString, root);
    QFETCH(QString, inner);
    FolderTree tree;
    tree.AddRoot(root.toStdString());
    // The inner call runs first and returns the index of "a" (1), under which "b" then becomes
    // node 2. The root is node 0.
    tree.AddChild(tree.AddChild(0, "a"), "b");
    QCOMPARE(QString::fromStdString(tree.NodePath(0)), root);
    QCOMPARE(QString::fromStdString(tree.NodePath(2)), inner);
  }

#ifdef _WIN32
  // The system's known folders, and the program's folders made under the user's own.
  void anInstalledProgramKeepsItsSettingsInTheUsersFolders() {
    const WindowsFolders known = KnownWindowsFolders();
    QVERIFY(!known.ProgramFiles.empty() && !known.AppData.empty() && !known.LocalAppData.empty());
    // The program folder is said to be writable, so only its place under Program Files can send
    // the settings to the user's folders.
    const AppPaths paths = ResolveAppPaths(known.ProgramFiles + "\\Kelvoran\\", true, SystemFileSystem());
    QCOMPARE(paths.IniPath, known.AppData + "\\Kelvoran\\kelvoran.ini");
    QCOMPARE(paths.TempImageFolder, known.LocalAppData + "\\Kelvoran\\TEMP\\");
    // Resolving the paths also makes the folders, so the settings can be saved at once. For the
    // images only the Kelvoran folder is looked for, not TEMP itself.
    QVERIFY(DirectoryExists(FolderOf(paths.IniPath), SystemFileSystem()));
    QVERIFY(DirectoryExists(known.LocalAppData + "\\Kelvoran", SystemFileSystem()));
  }
#else
  void anInstalledProgramIsKnownByItsFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("build_tree");
    QTest::addColumn<bool>("beside");
    // Root may write here, so the writable flag says yes; the place alone has to rule the folder
    // out.
    QTest::newRow("installed, run as root") << "/usr/bin/" << true << false << false;
    QTest::newRow("installed, run by a user") << "/usr/bin/" << false << false << false;
    QTest::newRow("/usr/local") << "/usr/local/bin/" << true << false << false;
    // Given without a separator at the end, and must still be known as a system folder.
    QTest::newRow("/bin") << "/bin" << true << false << false;
    QTest::newRow("/opt prefix") << "/opt/kelvoran/bin/" << true << false << false;
    QTest::newRow("unpacked in the home folder") << QString::fromUtf8("/home/山田/kelvoran/") << true << false
                                                 << true;
    // Nothing is wrong with the place, but settings beside the program could not be saved there.
    QTest::newRow("own folder, not writable") << "/home/u/kelvoran/" << false << false << false;
    // "/usrlocal" begins with "/usr" but is a different folder, so the comparison has to end at a
    // separator.
    QTest::newRow("a name that begins alike") << "/usrlocal/bin/" << true << false << true;
    // A build tree goes before the rule for system folders: the same path without the third flag
    // would count as installed, being below /usr.
    QTest::newRow("build tree below /usr") << "/usr/src/kelvoran/build/src/app/" << true << true << true;
  }
  void anInstalledProgramIsKnownByItsFolder() {
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    QFETCH(bool, build_tree);
    QFETCH(bool, beside);
    QCOMPARE(KeepsFilesBesideProgram(folder.toStdString(), writable, build_tree), beside);
  }

  // Root may write to /usr/bin, but the settings and the first dialog are the user's own.
  void aSystemProgramFolderIsNeverUsedForSettings() {
    testing::Scratch scratch;
    // Stands in for the session's runtime folder. The XDG rules ask for mode 0700 there, so the
    // mode is set outright and does not depend on the umask.
    std::string runtime = scratch.Folder("run");
    ::chmod(runtime.c_str(), 0700);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch.Path() + "config"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    const AppPaths paths = ResolveAppPaths("/usr/bin/", true, SystemFileSystem());
    QCOMPARE(paths.IniPath, scratch.Path() + "config/kelvoran/kelvoran.ini");
    // The images go to a folder of the program's own inside the runtime folder, named in lower
    // case and without the TEMP used beside a portable program.
    QCOMPARE(paths.TempImageFolder, runtime + "kelvoran/");
    QCOMPARE(paths.StartFolder, WithSeparator(qgetenv("HOME").toStdString()));

    // The program's folder is two levels below the CMakeCache.txt, so the search has to climb
    // through the parents and not look only beside the program.
    std::string app = scratch.Folder("build/src/app");
    scratch.File("build/CMakeCache.txt");
    QVERIFY(IsInBuildTree(app, SystemFileSystem()));
    QVERIFY(!IsInBuildTree(scratch.Folder("elsewhere"), SystemFileSystem()));
    // The same call as for "/usr/bin/" with the same flag. In a build tree both the settings and
    // the start folder stay with the program, in place of the home folder.
    const AppPaths built = ResolveAppPaths(app, true, SystemFileSystem());
    QCOMPARE(built.IniPath, app + "kelvoran.ini");
    QCOMPARE(built.StartFolder, app);
  }

  void settingsMoveToTheUsersFoldersWhenTheProgramFolderIsNotWritable() {
    testing::Scratch scratch;
    std::string program = scratch.Folder("bin");
    // Whether the folder is writable is passed in, not tried out, so both cases can be checked on
    // one folder, even when the tests run as root.
    AppPaths beside = ResolveAppPaths(program, true, SystemFileSystem());
    QCOMPARE(beside.IniPath, program + "kelvoran.ini");
    QCOMPARE(beside.TempImageFolder, program + "TEMP/");

    std::string runtime = scratch.Folder("run");
    ::chmod(runtime.c_str(), 0700);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch.Path() + "config"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    AppPaths installed = ResolveAppPaths(program, false, SystemFileSystem());
    QCOMPARE(installed.IniPath, scratch.Path() + "config/kelvoran/kelvoran.ini");
    QVERIFY(testing::Exists(scratch.Path() + "config/kelvoran"));
    QCOMPARE(installed.TempImageFolder, runtime + "kelvoran/");
    struct stat st;
    // lstat and no separator at the end, so that a link would be seen as a link and not as the
    // folder it points to.
    QVERIFY(::lstat((runtime + "kelvoran").c_str(), &st) == 0);
    // Exactly 0700: the user has all rights and nobody else any, as the images unpacked there come
    // from the user's own drawings.
    QCOMPARE(st.st_mode & 0777, 0700u);

    // A link planted in the private folder's place is not followed.
    ::rmdir((runtime + "kelvoran").c_str());
    // The real folder had to be removed first, as symlink fails when the name is taken. The link
    // points to an existing folder, so a check that followed it would be satisfied.
    QVERIFY(::symlink(scratch.Folder("elsewhere").c_str(), (runtime + "kelvoran").c_str()) == 0);
    std::string temp = PrivateTempFolder(SystemFileSystem());
    QVERIFY(!temp.empty());
    // The path must not begin with the runtime folder: another place has to be chosen, not the
    // link or a new name beside it.
    QVERIFY(temp.find(runtime) != 0);
    // The separator at the end is cut off, because with it lstat would follow a link and report
    // the folder behind it.
    QVERIFY(::lstat(temp.substr(0, temp.size() - 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // A temporary place shared by all users may hold a folder of the same name made by someone
    // else, so the owner and the missing rights of others are both checked.
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 077, 0u);
    ::rmdir(temp.c_str());  // only when this test made it and it is still empty
    // The environment belongs to the whole process, and these values point into a scratch folder
    // of this test, so they are taken out again.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
  }
#endif
};

}  // namespace kelvoran

// Runs the tests without making an application object, so what is tested here must do without one:
// no windows and no event loop. The moc file is included below because the class with Q_OBJECT is
// defined in a .cpp file.
QTEST_APPLESS_MAIN(kelvoran::LogicTest)
#include "logic_test.moc"
