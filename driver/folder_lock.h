#pragma once

#include <string>

#include "platform/platform.h"

// Takes the game folder's lock for a run or a restore. False, with the line
// that says so, when another run holds it, or when the folder takes no new
// file (the line a backup folder that cannot be made gets, and on a console
// what to do); a lock that cannot be taken for any other reason throws its
// FileError, which ends the start with its cause.
bool LockGameFolder(platform::FolderLock& lock, const std::string& gameFolder);

// What --check asks before anything else: whether a run started now would
// get past its lock, found without keeping the lock. False with the lines a
// run would print; throws as LockGameFolder.
bool GameFolderCouldBeLocked(const std::string& gameFolder);
