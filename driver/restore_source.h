#pragma once

#include <optional>
#include <string>

// Which backup folder a restore puts back, and the game folder it puts it
// back into. Looks only; changes nothing.

struct RestoreSource {
  std::string gameFolder;
  std::string name;    // "BackupNN"
  std::string folder;  // its path
};

enum class NoRestore {
  kNoBackup,    // no complete backup folder at all
  kMissing,     // the folder asked for is not there (or is no backup folder)
  kIncomplete,  // its record says its backup did not finish
};

struct RestoreChoice {
  std::optional<RestoreSource> source;
  NoRestore why = NoRestore::kNoBackup;  // when there is no source
  std::string asked;                     // the name asked for, for the message
};

// The newest complete backup folder of gameFolder: newest by the start time
// in its record; a folder without a record (made before records were kept)
// by its modification time. A record that says incomplete rules its folder
// out. Equal times go to the higher number.
RestoreChoice ChooseNewestBackup(const std::string& gameFolder);

// The backup folder given: a bare name ("Backup03") in defaultGameFolder,
// or a path, whose parent is then the game folder.
RestoreChoice ChooseGivenBackup(const std::string& defaultGameFolder, const std::string& given);

// The game folder of the backup folder given: defaultGameFolder for a bare
// name, else the folder that holds it.
std::string GameFolderOfBackup(const std::string& defaultGameFolder, const std::string& given);

// The number of a backup folder's name, "Backup01" to "Backup99".
std::optional<int32_t> BackupNumberOfName(const std::string& name);
