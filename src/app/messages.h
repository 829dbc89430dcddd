#pragma once

// Every text the window shows, kept in one place so the captions, menus, status texts and
// message boxes can be checked against each other. UTF-8.

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "conversion/convert.h"
#include "kelvoran/version.h"

namespace kelvoran::ui {

inline constexpr const char kApplicationTitle[] = "Kelvoran";
inline constexpr const char kWindowCaption[] = "Kelvoran Ver." KELVORAN_VERSION;

inline constexpr const char kMenuFile[] = "ファイル (&F)";
inline constexpr const char kMenuSearchFolder[] = "検索フォルダの指定 (&S)";
inline constexpr const char kMenuFileType[] = "ファイルの種類 (&T)";
inline constexpr const char kMenuRefresh[] = "再表示 (&R)";
inline constexpr const char kMenuOutputFolder[] = "保存先フォルダの指定 (&H)";
inline constexpr const char kMenuConvert[] = "変換 (&C)";
inline constexpr const char kMenuExit[] = "終了 (&X)";

inline constexpr const char kLabelFileType[] = "ファイルの種類";
inline constexpr const char kLabelOutputFolder[] = "保存先フォルダ";
inline constexpr const char kLabelPurpose[] = "★空いているレイヤを詰め込みします";
inline constexpr const char kButtonBrowse[] = "参照";
inline constexpr const char kButtonConvert[] = "変換 (&C)";
inline constexpr const char kButtonStop[] = "中止";

// What the empty search-folder box says before the first folder is chosen.
inline constexpr const char kSearchFolderPlaceholder[] = "クリックして検索フォルダを指定";

inline constexpr const char kSearchFolderDialogTitle[] = "検索フォルダの指定";
inline constexpr const char kOutputFolderDialogTitle[] = "保存先フォルダの指定";

inline constexpr const char* kColumnHeaders[6] = {"ファイル名", "Bytes", "種類",
                                                  "図面メモ", "更新日時", "属性"};

inline constexpr const char kAttrHeaderTip[] = "クリックすると並べ替えを解除し、元の順に戻します。";
// The list's context menu (the Menu key, Shift+F10 or the right button): the header
// clicks for those who use no mouse.
inline constexpr const char kSortBy[] = "「%1」で並べ替え";
inline constexpr const char kSortUndo[] = "元の順に戻す";

// Sentences with places %1, %2, ... are whole sentences: a translation can order them as
// its language wants. They are filled in one pass (Fill here, QString::arg with all the
// arguments at once in the window), so a "%2" inside a path is never taken for a place.
inline constexpr const char kNoProgram[] = "「%1」を開くプログラムが見つかりません。";

inline constexpr const char kAskSearchFolder[] = "検索フォルダを指定して下さい。";
// At start, for a folder the settings file names that is not there (a share not
// connected, a folder renamed): said instead of working in another folder.
inline constexpr const char kStoredSearchFolderMissing[] = "前回の検索フォルダ「%1」が見つかりません。";
inline constexpr const char kStoredOutputFolderMissing[] = "保存先フォルダ「%1」が見つかりません。";
inline constexpr const char kConfirmExit[] = "終了します。よろしいですか？";

inline constexpr const char kFolderSearchRunning[] = "フォルダ検索中です。（ESC:中断）";
inline constexpr const char kFoldersFound[] = "　%1 フォルダ";
inline constexpr const char kSearchDriveNotReady[] =
    "検索フォルダのディスクドライブの準備が出来ていません。";
inline constexpr const char kFolderSearchInterrupted[] = "フォルダ検索を中断しました。";
inline constexpr const char kListingRunning[] = "フォルダ「%1」を検索中(ESC:中断)";
inline constexpr const char kListingInterrupted[] = "検索を中断しました。";
inline constexpr const char kListingDone[] = "%1 Files  パス名「%2」";
// A listing that could not read its folder, with the system's reason.
inline constexpr const char kFolderUnreadable[] = "フォルダ「%1」を読み込めません（%2）。";
inline constexpr const char kFolderVanished[] = "フォルダ「%1」が見つかりません（%2）。ツリーから外しました。";
// A path the program was started with that is neither a file nor a folder.
inline constexpr const char kPathNotFound[] = "「%1」が見つかりません。";
inline constexpr const char kAskDrawingFolder[] = "図面の格納されているフォルダを指定して下さい。";

inline constexpr const char kNoFileList[] = "ファイル一覧が表示されていません。";
inline constexpr const char kAskOutputFolder[] = "保存先フォルダを指定して下さい。";
inline constexpr const char kOutputIsListedFolder[] =
    "保存先フォルダとファイルのフォルダが同じになっています。";
inline constexpr const char kConfirmConvert[] = "変換を開始します。よろしいですか？";
inline constexpr const char kConvertCancelled[] = "変換作業をキャンセルしました。";
inline constexpr const char kConvertFinished[] = "変換作業を完了しました。";
inline constexpr const char kConfirmStopBatchAndExit[] =
    "変換中です。現在のファイルの変換が終わったところで中止して終了しますか？";

inline constexpr const char kConverting[] = "ファイル「%1」→「%2」変換中です。";

// After every batch: the closing text above, then the counts. Files refused before
// conversion (their output would replace the source or another file's output) are counted
// apart from the failures, and only when there are any.
inline constexpr const char kCounts[] = "変換 %1 件、スキップ %2 件、失敗 %3 件";
inline constexpr const char kCountRefused[] = "、見送り %1 件";
inline constexpr const char kCountNotStarted[] = "、未処理 %1 件";

// The output folder as checked once before a batch starts; %1 is the folder.
inline constexpr const char kOutputFolderMissing[] = "保存先フォルダ「%1」が見つかりません。";
inline constexpr const char kOutputFolderNotFolder[] = "保存先フォルダ「%1」はフォルダではありません。";
inline constexpr const char kOutputFolderNotWritable[] = "保存先フォルダ「%1」に書き込む権限がありません。";
inline constexpr const char kOutputFolderUnusable[] = "保存先フォルダ「%1」を使用できません。";

// The message box that lists the files a batch failed or refused, each with its reason,
// and holds the skipped ones in its details. The box names causes in Japanese only; the
// system's own words (error texts, paths, offsets) are in the details.
inline constexpr const char kFailureListHead[] = "次のファイルを変換できませんでした。";
inline constexpr const char kSkipListHead[] = "図面の拡張子を持つのに図面として読めないファイルがあります。";
inline constexpr const char kFailureLineBullet[] = "・";
inline constexpr const char kFailureLineSeparator[] = "：";
inline constexpr const char kFailureDetail[] = "（%1）";
inline constexpr const char kFailureListMore[] = "ほか %1 件は詳細をご覧ください。";
inline constexpr const char kSkippedInDetails[] = "スキップした %1 件のファイルと理由は詳細をご覧ください。";
inline constexpr const char kSkippedDetailsHead[] = "スキップしたファイル：";

// The packing preview below the file list. %1 is the drawing's name (QString::arg).
inline constexpr const char kPreviewHint[] = "図面を 1 つ選ぶと、詰め込み後のレイヤをここに表示します。";
inline constexpr const char kPreviewReading[] = "「%1」を読み込んでいます…";
inline constexpr const char kPreviewTitle[] = "「%1」の詰め込み：旧番号 → 新番号";
inline constexpr const char kPreviewNoEntities[] = "「%1」には要素がないため、レイヤは移動しません。";
inline constexpr const char kPreviewProblem[] = "「%1」：%2";
inline constexpr const char kPreviewColumnNumber[] = "グループ／レイヤ";
inline constexpr const char kPreviewColumnName[] = "名前";
inline constexpr const char kPreviewColumnUses[] = "使用数";
inline constexpr const char kPreviewGroup[] = "グループ %1 → %2";
inline constexpr const char kPreviewLayer[] = "レイヤ %1 → %2";

// The sentence with its places filled in, in one pass.
inline std::string Fill(std::string_view sentence, std::initializer_list<std::string_view> args) {
  std::string text;
  for (size_t i = 0; i < sentence.size(); ++i) {
    const char next = i + 1 < sentence.size() ? sentence[i + 1] : '\0';
    if (sentence[i] == '%' && next >= '1' && next <= '9' && static_cast<size_t>(next - '1') < args.size()) {
      text += *(args.begin() + (next - '1'));
      ++i;
    } else {
      text += sentence[i];
    }
  }
  return text;
}

// The same causes the command line prints, in the window's language. error is the
// system's error number behind a failure to write (ItemOutcome::Error), which tells a full
// disk and a folder without the right to write from other failures; format names the
// drawing's format ("JWW") where it is known.
inline std::string CauseText(Cause why, int error = 0, const char* format = nullptr) {
  switch (why) {
    case Cause::NotADrawing: return "図面ファイルではありません。";
    case Cause::WrongSignature:
    case Cause::NotReadable:
      if (format) return Fill("ファイルが壊れているか、%1 形式の図面ではありません。", {format});
      return "ファイルが壊れているか、図面ではありません。";
    case Cause::NotListed: return "ファイルを調べられません。";
    case Cause::NamedTwice: return "同じファイルが二度選ばれています。一度だけ変換します。";
    case Cause::NotRegularFile: return "通常のファイルではありません。";
    case Cause::CannotOpen:
    case Cause::CannotRead: return "元のファイルを読み込めません。";
    case Cause::TooLarge: return "ファイルが大きすぎて読み込めません。";
    case Cause::OutputIsSource: return "保存先のファイルが元のファイルそのものです。";
    case Cause::OutputIsOtherSource: return "保存先のファイルが、変換する別のファイルと同じです。";
    case Cause::OutputTaken: return "同じ保存先のファイルに、別のファイルが書き込まれます。";
    case Cause::BackupTaken: return "バックアップ（.BAK）が、別のファイルのバックアップと重なります。";
    case Cause::OutputFolder: return "保存先フォルダを使用できません。";
    case Cause::OutputIsFolder: return "保存先に同じ名前のフォルダがあるため、書き込めません。";
    case Cause::CannotBackUp:
      // Only Windows refuses a read-only file (the user's own mark); elsewhere the same
      // error is the folder's rights.
      if (error == EACCES && kReadOnlyMarkKept)
        return "以前の保存先ファイルかバックアップ（.BAK）が読み取り専用のため、変換せずにそのまま残しました。";
      return "以前の保存先ファイルをバックアップ（.BAK）に移せません。";
    case Cause::ImageFolder: return "画像用の一時フォルダを用意できません。";
    case Cause::BoundImage: return "図面に同梱された画像を展開または格納できません。";
    case Cause::CannotEncode: return "値が保存形式に収まらないため書き込めません。";
    case Cause::CannotWrite:
      if (error == ENOSPC
#ifdef EDQUOT
          || error == EDQUOT
#endif
      )
        return "ディスクの空き容量が足りないため、保存先のファイルを書き込めません。";
      if (error == EACCES || error == EPERM || error == EROFS)
        return "保存先フォルダに書き込む権限がありません。";
      if (error == ENOENT) return "保存先フォルダが見つかりません。";
      return "保存先のファイルを書き込めません。";
    case Cause::SourceChanged: return "変換中に元のファイルが書き換えられました。";
    case Cause::HeldOpen:
      return "ほかのプログラムがこのファイルを開いています。そのプログラムでファイルを閉じてから、もう一度変換してください。";
    case Cause::None:
    case Cause::Unexpected: break;
  }
  return "予期しないエラーが発生しました。";
}

}  // namespace kelvoran::ui
