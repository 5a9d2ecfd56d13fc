/*
 * Checks that each message listed here says the same Japanese in both of its stored encodings. The
 * table pairs a constant with its expected text, written as a UTF-8 literal; the loop decodes the
 * constant's code page 932 bytes through the operating system and compares the result, then
 * compares the UTF-8 form directly. Decoding with Windows or iconv keeps the check independent of
 * the program's own code. Converter failures come back as marker strings that match no row, so
 * they show up as failed comparisons.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The code page 932 bytes as UTF-8, through the system's own converter.
std::string Utf8FromCp932(std::string_view bytes) {
#ifdef _WIN32
  // With no output buffer this call only counts the UTF-16 units needed. MB_ERR_INVALID_CHARS
  // makes a malformed sequence fail here rather than be replaced by a default character. The
  // length is passed explicitly, so the count includes no terminator.
  int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, 0);
  // Zero is the API's failure value, which an empty input gives too, as it rejects a length of 0.
  if (wide <= 0) return "<invalid>";
  std::wstring text(wide, L'\0');
  // The same bytes have passed the strict check above, so no flag is needed and the count still
  // fits.
  MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), wide);
  // Again a count first: "、" is 2 bytes in code page 932, 1 unit in text and 3 bytes here. The
  // last two arguments have to be null for CP_UTF8.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), size, nullptr, nullptr);
  return utf8;
#else
  iconv_t converter = iconv_open("UTF-8", "CP932");
  // iconv_open reports failure as -1 cast to its handle type, not as null.
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  // iconv takes a pointer to non-const input, so the view's bytes are copied into a string that
  // can supply one.
  std::string in(bytes);
  // Three output bytes for each input byte is the worst case: a half-width katakana is 1 byte in
  // code page 932 and 3 in UTF-8, while a two-byte character becomes at most 3. The extra byte
  // keeps the buffer from being empty.
  std::string out(in.size() * 3 + 1, '\0');
  // iconv moves these pointers and lowers the two counts as it goes; the strings still own the
  // memory.
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is looked at, so the early return below doesn't leak the descriptor.
  iconv_close(converter);
  // -1 covers an invalid sequence and one cut off at the end of the input.
  if (result == static_cast<size_t>(-1)) return "<invalid>";
  // What iconv left unused is cut off. For "バージョン", 10 bytes in, the buffer has 31; 15 are
  // written, outLeft is 16 and the size becomes 15.
  out.resize(out.size() - outLeft);
  return out;
#endif
}

struct Message {
  // Printed when a comparison fails; it isn't used to look the constant up, so it has to be kept
  // in step with forms by hand.
  const char* name;
  messages::Text forms;
  // Compared byte for byte, so the source has to be compiled with UTF-8 literals. Adjacent
  // literals join without a gap: a row wrapped for width adds no line break.
  std::string_view text;
};

TEST(Messages, EveryTextIsItsJapaneseInCodePage932AndUtf8) {
  // A constant is checked only through a row here, so a new message needs one. Spaces at either
  // end belong to the text: "フォルダ[ " stored without its last space would fail.
  const Message messages[] = {
      {"kBackupNumbersExhausted", messages::kBackupNumbersExhausted,
       "バックアップディレクトリ100を超えてます。"},
      {"kBackupFolderNotCreated", messages::kBackupFolderNotCreated,
       "バックアップディレクトリが作成でませんでした。"},
      // The two halves around a file name: "セーブファイル[ a.sav ]の…".
      {"kBackupCopyFailedBefore", messages::kBackupCopyFailedBefore, "セーブファイル[ "},
      {"kBackupCopyFailedAfter", messages::kBackupCopyFailedAfter,
       " ]のバックアップが取れませんでした。"},
      // Follows the file name: "a.sav を変換中...".
      {"kConverting", messages::kConverting, " を変換中..."},
      {"kConversionError", messages::kConversionError, "変換中にエラーが発生しました。"},
      {"kConversionDone", messages::kConversionDone, "セーブデータの変換が完了しました。"},
      {"kLoadFailed", messages::kLoadFailed, "ロードに失敗しました。"},
      {"kNotASave", messages::kNotASave, "セーブファイルではありません"},
      // Carries its own line ends, in the middle and at the end.
      {"kNewerVersion", messages::kNewerVersion,
       "セーブデータのバージョンのほうが新しいので、\r\nこのツールのバージョンが古い。\r\n"},
      // The ClassID number follows the space.
      {"kInvalidClassId", messages::kInvalidClassId, "無効なClassID: "},
      {"kUsageSynopsis", messages::kUsageSynopsis,
       "使い方: saveconv [-h | --help | --version | --check | --restore [BackupNN]] [フォルダ | "
       "ファイル]"},
      {"kUsagePurpose", messages::kUsagePurpose,
       "ゲームのセーブデータ (*.ini, *.sav, *.pxsave) を最新の形式 (バージョン41) に変換します。"},
      {"kUsageWhere", messages::kUsageWhere,
       "ゲームフォルダ: 引数のフォルダ、または引数のファイルがあるフォルダ (saveconv "
       "にドラッグ&ドロップできます)。"},
      {"kUsageDefaultFolder", messages::kUsageDefaultFolder,
       "引数がなければ、Windows では saveconv.exe のあるフォルダ、Linux "
       "では作業フォルダがゲームフォルダです。"},
      {"kUsageBackup", messages::kUsageBackup,
       "変換の前に、すべてのファイルをゲームフォルダの新しいバックアップフォルダ (Backup01 から "
       "Backup99 のうち空いている最初の番号) にコピーします。"},
      {"kUsageExitCodes", messages::kUsageExitCodes,
       "終了コード: 0 = 最後まで変換した、1 = 途中で終わった "
       "(バックアップできない、変換中のエラー、ほかの saveconv が実行中)、2 = 使えない引数"},
      {"kUsageHelpOption", messages::kUsageHelpOption,
       "  -h, --help  この説明を表示します (Windows では /? も)"},
      {"kUsageVersionOption", messages::kUsageVersionOption,
       "  --version   バージョンを表示します"},
      {"kUsageCheckOption", messages::kUsageCheckOption,
       "  --check     変換せずに、実行したときに各ファイルがどうなるかを表示します "
       "(何も変更しません)"},
      {"kUsageRestoreOption", messages::kUsageRestoreOption,
       "  --restore   バックアップフォルダ (省略すると最新のもの) のファイルを元に戻します"},
      {"kUsageConsole", messages::kUsageConsole, "画面に表示するときは、次の行も出ます:"},
      {"kUsageConsoleBackup", messages::kUsageConsoleBackup,
       "  バックアップ中: BackupNN (N 個のファイル)...  バックアップを作っています"},
      {"kUsageConsoleSkipped", messages::kUsageConsoleSkipped,
       "  読み取り専用なので、変換しませんでした。 / 所有者を保てないので、変換しませんでした。  "
       "そのファイルは元のままです"},
      {"kUsageConsoleCause", messages::kUsageConsoleCause,
       "  エラーの次の行  原因 (壊れたファイル、ディスクの空き不足、ほかのプログラムが使用中など) "
       "と、どうすればよいか"},
      {"kUsageConsoleSummary", messages::kUsageConsoleSummary,
       "  最後の行  "
       "変換した数、すでにバージョン41だった数、元のままのファイルの名前、元のファイルのあるバック"
       "アップフォルダ"},
      {"kUsageConsoleEnter", messages::kUsageConsoleEnter,
       "  Enter キーを押すと終了します。  実行中に押したキーは無視されます"},
      // The version number follows the space.
      {"kVersionLead", messages::kVersionLead, "saveconv "},
      // A check line: "a.sav: バージョン20、バージョン41に変換します".
      {"kCheckAfterName", messages::kCheckAfterName, ": "},
      {"kCheckVersion", messages::kCheckVersion, "バージョン"},
      {"kCheckVersionEnd", messages::kCheckVersionEnd, "、"},
      {"kCheckConvert", messages::kCheckConvert, "バージョン41に変換します"},
      {"kCheckUnchanged", messages::kCheckUnchanged,
       "最新のバージョンです。書き直しても内容は変わりません"},
      {"kCheckRewritten", messages::kCheckRewritten,
       "最新のバージョンです。書き直します (ファイルの中身は変わります)"},
      {"kCheckLeftAsIs", messages::kCheckLeftAsIs, " (変更しません)"},
      {"kCheckNewer", messages::kCheckNewer,
       "セーブデータのバージョンのほうが新しいので、このツールのバージョンが古い。"},
      {"kCheckRunEndsHere", messages::kCheckRunEndsHere, " (ここで実行が終わります)"},
      {"kCheckReadOnly", messages::kCheckReadOnly, "書き込みできないので、変更しません"},
      {"kCheckNotReached", messages::kCheckNotReached,
       "このファイルを変換する前に実行が終わるので、変更しません"},
      {"kCheckWouldComplete", messages::kCheckWouldComplete,
       "実行すると、最後まで変換が完了します。"},
      // The two halves around a file name.
      {"kCheckWouldEndBefore", messages::kCheckWouldEndBefore, "実行すると、[ "},
      {"kCheckWouldEndAfter", messages::kCheckWouldEndAfter, " ]で途中で終わります。"},
      // What a console gets besides.
      {"kUnknownArgument", messages::kUnknownArgument, "使えない引数です: "},
      {"kNothingToConvertBefore", messages::kNothingToConvertBefore, "フォルダ[ "},
      {"kNothingToConvertAfter", messages::kNothingToConvertAfter,
       " ]に変換するファイルがありません。"},
      {"kAnotherRun", messages::kAnotherRun, "ほかの saveconv がこのフォルダを変換中です。"},
      {"kBackingUpBefore", messages::kBackingUpBefore, "バックアップ中: "},
      {"kBackingUpMiddle", messages::kBackingUpMiddle, " ("},
      {"kBackingUpAfter", messages::kBackingUpAfter, " 個のファイル)..."},
      {"kSkippedReadOnly", messages::kSkippedReadOnly, "読み取り専用なので、変換しませんでした。"},
      {"kSkippedOwner", messages::kSkippedOwner, "所有者を保てないので、変換しませんでした。"},
      {"kSkippedAccessList", messages::kSkippedAccessList,
       "アクセス許可を保てないので、変換しませんでした。"},
      {"kSkippedOther", messages::kSkippedOther, "書き込めないので、変換しませんでした。"},
      {"kCauseDamaged", messages::kCauseDamaged,
       "このファイルは壊れています。別の場所に移してから、もう一度実行してください。"},
      {"kCauseDiskFull", messages::kCauseDiskFull,
       "ディスクの空きが足りません。空きを作ってから、もう一度実行してください。"},
      {"kCauseInUse", messages::kCauseInUse,
       "ほかのプログラムがこのファイルを使っています。ゲームを終了してから、もう一度実行してくださ"
       "い。"},
      {"kCauseNoPermission", messages::kCauseNoPermission,
       "読み書きする権限がありません。権限を確かめてから、もう一度実行してください。"},
      {"kCauseNotRegularFile", messages::kCauseNotRegularFile,
       "通常のファイルではありません "
       "(フォルダなど)。名前を変えるか別の場所に移してから、もう一度実行してください。"},
      {"kCauseOutOfMemory", messages::kCauseOutOfMemory,
       "メモリが足りません。ほかのプログラムを終了してから、もう一度実行してください。"},
      {"kCauseSystemBefore", messages::kCauseSystemBefore, "システムの呼び出し "},
      {"kCauseSystemMiddle", messages::kCauseSystemMiddle, " が失敗しました (エラーコード "},
      {"kCauseSystemAfter", messages::kCauseSystemAfter, ")。"},
      {"kSummaryConverted", messages::kSummaryConverted, "バージョン41に変換したファイル: "},
      {"kSummaryAlreadyCurrent", messages::kSummaryAlreadyCurrent,
       "すでにバージョン41だったファイル: "},
      {"kSummaryLeftAsIs", messages::kSummaryLeftAsIs, "元のままのファイル: "},
      {"kSummaryCount", messages::kSummaryCount, " 個"},
      {"kSummaryNameIndent", messages::kSummaryNameIndent, "  "},
      {"kOriginalsBefore", messages::kOriginalsBefore, "元のファイルは "},
      {"kOriginalsAfter", messages::kOriginalsAfter, " にあります。"},
      {"kPressEnter", messages::kPressEnter, "Enter キーを押すと終了します。"},
      {"kRestoring", messages::kRestoring, " を元に戻しています..."},
      {"kRestoreDoneBefore", messages::kRestoreDoneBefore, "セーブデータを "},
      {"kRestoreDoneAfter", messages::kRestoreDoneAfter, " の状態に戻しました。"},
      {"kRestoreNoBackup", messages::kRestoreNoBackup, "元に戻せるバックアップがありません。"},
      {"kRestoreFolderBefore", messages::kRestoreFolderBefore, "バックアップ[ "},
      {"kRestoreMissingAfter", messages::kRestoreMissingAfter, " ]が見つかりません。"},
      {"kRestoreIncompleteAfter", messages::kRestoreIncompleteAfter,
       " ]は途中で終わったバックアップなので、元に戻せません。"},
      {"kRestoreFailedAfter", messages::kRestoreFailedAfter, " ]を元に戻せませんでした。"},
      {"kRestoreKept", messages::kRestoreKept, " はバックアップにないので、そのままにしました。"},
      {"kRestoreReplacedBefore", messages::kRestoreReplacedBefore, "元に戻す前のファイルは "},
      {"kRestoreReplacedAfter", messages::kRestoreReplacedAfter, " にあります。"},
  };
  // EXPECT rather than ASSERT in the body lets the loop go on, so one run names every listed
  // message that differs.
  for (const Message& message : messages) {
    EXPECT_EQ(Utf8FromCp932(message.forms.cp932), message.text) << message.name;
    EXPECT_EQ(message.forms.utf8, message.text) << message.name;
  }
}

}  // namespace
