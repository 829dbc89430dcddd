#pragma once

// Every text the window shows, kept in one place so the captions, menus, status texts and
// message boxes can be checked against each other. UTF-8.

#include "kelvoran/version.h"

namespace kelvoran::ui {

inline constexpr const char kApplicationTitle[] = "Kelvoran";
inline constexpr const char kWindowCaption[] = "Kelvoran Ver." KELVORAN_VERSION;

inline constexpr const char kMenuFile[] = "ファイル (&F)";
inline constexpr const char kMenuSearchFolder[] = "検索フォルダの指定 (&S)";
inline constexpr const char kMenuFileType[] = "ファイルの種類 (&T)";
inline constexpr const char kMenuOutputFolder[] = "保存先フォルダの指定 (&H)";
inline constexpr const char kMenuExit[] = "終了 (&X)";

inline constexpr const char kLabelFileType[] = "ファイルの種類";
inline constexpr const char kLabelOutputFolder[] = "保存先フォルダ";
inline constexpr const char kLabelPurpose[] = "★空いているレイヤを詰め込みします";
inline constexpr const char kButtonBrowse[] = "参照";
inline constexpr const char kButtonConvert[] = "変換";

inline constexpr const char kSearchFolderDialogTitle[] = "検索フォルダの指定";
inline constexpr const char kOutputFolderDialogTitle[] = "保存先フォルダの指定";

inline constexpr const char* kColumnHeaders[6] = {"ファイル名", "Bytes", "種類",
                                                  "図面メモ", "更新日時", "属性"};

inline constexpr const char kAskSearchFolder[] = "検索フォルダを指定して下さい。";
inline constexpr const char kConfirmExit[] = "終了します。よろしいですか？";

inline constexpr const char kFolderSearchRunning[] = "フォルダ検索中です。（ESC:中断）";
inline constexpr const char kSearchDriveNotReady[] =
    "検索フォルダのディスクドライブの準備が出来ていません。";
inline constexpr const char kFolderSearchInterrupted[] = "フォルダ検索を中断しました。";
inline constexpr const char kListingRunningBefore[] = "フォルダ「";
inline constexpr const char kListingRunningAfter[] = "」を検索中(ESC:中断)";
inline constexpr const char kListingInterrupted[] = "検索を中断しました。";
inline constexpr const char kListingDoneMiddle[] = " Files  パス名「";
inline constexpr const char kListingDoneAfter[] = "」";
inline constexpr const char kAskDrawingFolder[] = "図面の格納されているフォルダを指定して下さい。";

inline constexpr const char kNoFileList[] = "ファイル一覧が表示されていません。";
inline constexpr const char kAskOutputFolder[] = "保存先フォルダを指定して下さい。";
inline constexpr const char kOutputIsListedFolder[] =
    "保存先フォルダとファイルのフォルダが同じになっています。";
inline constexpr const char kConfirmConvert[] = "変換を開始します。よろしいですか？";
inline constexpr const char kConvertCancelled[] = "変換作業をキャンセルしました。";
inline constexpr const char kConvertFinished[] = "変換作業を完了しました。";

}  // namespace kelvoran::ui
