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
  // A killed run leaves its temporary files beside the saves and in its
  // backup folder; old ones are removed here, before anything is listed.
  platform::RemoveStaleTemporaryFiles(toolFolder);
  const std::vector<std::string> names = ListSaveFiles();

  // The first free number is taken, not the one after the highest: anything
  // at the path, file or folder, makes the number taken.
  int32_t number = 1;
  while (number <= kLastBackupNumber &&
         platform::PathExists(toolFolder + BackupFolderName(number))) {
    platform::RemoveStaleTemporaryFiles(toolFolder + BackupFolderName(number));
    ++number;
  }
  if (number > kLastBackupNumber) return CutShort(messages::kBackupNumbersExhausted);

  const std::string backupFolder = toolFolder + BackupFolderName(number);
  if (!platform::CreateFolder(backupFolder)) return CutShort(messages::kBackupFolderNotCreated);

  // Every file is copied before the first one is changed.
  std::vector<std::string> copies;
  copies.reserve(names.size());
  for (const std::string& name : names) {
    copies.push_back(backupFolder + platform::kPathSeparator + name);
    if (!platform::CopyFileReplacing(toolFolder + name, copies.back())) {
      return CutShort(messages::kBackupCopyFailedBefore, name, messages::kBackupCopyFailedAfter);
    }
  }
  // The copies, the backup folder's entries and the tool folder's entry for
  // the backup folder must be on disk before any save changes: otherwise a
  // power cut could keep a converted save and lose its only original. No
  // single copy is to blame when the flush fails, so the backup folder as a
  // whole is reported as not made.
  try {
    if (!platform::FlushFiles(copies)) return CutShort(messages::kBackupFolderNotCreated);
    platform::FlushFolder(backupFolder);
    platform::FlushFolder(toolFolder);
  } catch (const std::exception&) {
    return CutShort(messages::kBackupFolderNotCreated);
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
