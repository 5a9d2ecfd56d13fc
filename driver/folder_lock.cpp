#include "driver/folder_lock.h"

#include "driver/voice.h"

namespace {

// Where the lock cannot be made, no backup folder can be either: the line a
// run prints for that, and what a person at the console can do about it.
void SayNoNewFile() {
  SayFixed(TextId::kBackupFolderNotCreated, TextId::kBackupFolderNotCreatedConsole);
  SayOnConsole(TextId::kNoNewFileAdvice);
}

}  // namespace

bool LockGameFolder(platform::FolderLock& lock, const std::string& gameFolder) {
  try {
    if (lock.Acquire(gameFolder)) return true;
  } catch (const platform::FolderTakesNoFile&) {
    SayNoNewFile();
    return false;
  }
  Say(TextId::kAnotherRun);
  return false;
}

bool GameFolderCouldBeLocked(const std::string& gameFolder) {
  try {
    if (!platform::FolderLock::HeldElsewhere(gameFolder)) return true;
  } catch (const platform::FolderTakesNoFile&) {
    SayNoNewFile();
    return false;
  }
  Say(TextId::kAnotherRun);
  return false;
}
