#include "driver/run.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/file_list.h"
#include "model/save_state.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kLastBackupNumber = 99;

// "Backup" and the number (1 to 99) as two zero-filled digits, without the
// separator.
std::string BackupFolderName(int32_t number) {
  std::string name = "Backup";
  name += static_cast<char>('0' + number / 10);
  name += static_cast<char>('0' + number % 10);
  return name;
}

// Ends the run early: the message, the wait, the exit code of a cut-short run.
int CutShort(const messages::Text& message, std::string_view name = {},
             const messages::Text& after = {}) {
  platform::WriteStatusLine(message, name, after);
  WaitForEnter();
  return 1;
}

}  // namespace

void WaitForEnter() {
  try {
    std::string line;
    std::getline(std::cin, line);
  } catch (const std::exception&) {
  }
}

int RunConversion() {
  const std::string toolFolder = platform::ToolFolder();
  const std::vector<std::string> names = ListSaveFiles();

  // The first free number is taken, not the one after the highest: anything
  // at the path, file or folder, makes the number taken.
  int32_t number = 1;
  while (number <= kLastBackupNumber && platform::PathExists(toolFolder + BackupFolderName(number)))
    ++number;
  if (number > kLastBackupNumber) return CutShort(messages::kBackupNumbersExhausted);

  const std::string backupFolder = toolFolder + BackupFolderName(number);
  if (!platform::CreateFolder(backupFolder)) return CutShort(messages::kBackupFolderNotCreated);

  // Every file is copied before the first one is changed.
  for (const std::string& name : names) {
    if (!platform::CopyFileReplacing(toolFolder + name,
                                     backupFolder + platform::kPathSeparator + name)) {
      return CutShort(messages::kBackupCopyFailedBefore, name, messages::kBackupCopyFailedAfter);
    }
  }

  try {
    for (const std::string& name : names) {
      platform::WriteStatusLine({}, name, messages::kConverting);
      const std::string path = toolFolder + name;
      if (LoadSave(path)) WriteSave(path);
    }
  } catch (const std::exception&) {
    // The exception's own text is for developers; the user gets one line.
    return CutShort(messages::kConversionError);
  }

  platform::WriteStatusLine(messages::kConversionDone);
  WaitForEnter();
  return 0;
}
