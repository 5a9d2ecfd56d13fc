/*
 * Turns a folder lock held by another run into a printed line and false, letting platform errors
 * pass through.
 */
#include "driver/folder_lock.h"

#include "driver/voice.h"

bool LockGameFolder(platform::FolderLock& lock, const std::string& gameFolder) {
  if (lock.Acquire(gameFolder)) return true;
  Say(TextId::kAnotherRun);
  return false;
}

bool GameFolderCouldBeLocked(const std::string& gameFolder) {
  if (!platform::FolderLock::HeldElsewhere(gameFolder)) return true;
  Say(TextId::kAnotherRun);
  return false;
}
