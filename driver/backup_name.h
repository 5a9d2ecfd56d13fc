#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The names of the backup folders a run makes in the game folder, and back.

inline constexpr int32_t kLastBackupNumber = 99;

// "Backup" and the number (1 to 99) as two zero-filled digits.
std::string BackupFolderName(int32_t number);

// The number of a backup folder's name, "Backup01" to "Backup99" (any case
// where the system ignores it).
std::optional<int32_t> BackupNumberOfName(const std::string& name);

// Backup folders' names as a message gives several: joined by ", ".
std::string JoinedNames(const std::vector<std::string>& names);
