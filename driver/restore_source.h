#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which backup folder a restore puts back, the game folder it puts it back
// into, and which of its copies. Looks only; changes nothing.

struct RestoreSource {
  std::string gameFolder;
  // The backup folders the copies come from, as the messages name them:
  // "BackupNN" (or a folder's own name when it is no such name), several
  // joined by ", ".
  std::string name;
};

// A copy to put back, by the save's name.
struct CopyToPutBack {
  std::string name;
  std::string folder;               // the backup folder that holds it
  std::string backupName;           // that folder's name, as messages give it
  std::optional<uint32_t> crc;      // what its record says its bytes are
  std::optional<uint32_t> version;  // what its record says it held
  // What the run wrote in the save's place, when its record says: a save
  // that is neither this nor the copy has changed since the run.
  std::optional<uint32_t> writtenCrc;
  bool missing = false;  // the record names it, the folder lacks it
};

enum class NoRestore {
  kNoBackup,          // no run that converted a save left a backup
  kMissing,           // the folder asked for is not there (or is no backup folder)
  kIncomplete,        // its record says its backup did not finish
  kNothingToPutBack,  // the folder asked for holds nothing its record says to put back
};

struct RestoreChoice {
  std::optional<RestoreSource> source;
  std::vector<CopyToPutBack> copies;     // in the order a run lists the saves
  std::vector<std::string> drawnFrom;    // the backup folders' names, by number
  NoRestore why = NoRestore::kNoBackup;  // when there is no source
  std::string asked;                     // the name asked for, for the message
};

// Each save as it was before the tool last converted it: its copy in the
// newest backup (by its record's start time; equal times go to the higher
// number) whose run converted it. A run that did not finish (its record
// has no end line) converted each save that no longer equals the copy its
// record vouches for. A save that no run converted stays as it is. So a
// chain of runs (stopped, fixed, run again; killed, run again) is undone
// whole. A restore's own backup, a folder without a record and a backup
// that never finished are passed over.
RestoreChoice ChooseOriginals(const std::string& gameFolder);

// The backup folders a restore would draw from for the saves that now
// differ from their originals, by number: where the originals are.
std::vector<std::string> FoldersOfOriginals(const std::string& gameFolder);

// The backup folder given: a bare name ("Backup03") in defaultGameFolder,
// or a path, whose parent is then the game folder. A run's copies are those
// it converted or rewrote, a restore's those it put back; a folder without
// a record gives every save it holds.
RestoreChoice ChooseGivenBackup(const std::string& defaultGameFolder, const std::string& given);

// The game folder of the backup folder given: defaultGameFolder for a bare
// name, else the folder that holds it.
std::string GameFolderOfBackup(const std::string& defaultGameFolder, const std::string& given);

// The name of the folder at path when it is a backup folder: one that holds
// a run's record, or is named like one.
std::optional<std::string> BackupFolderNameOf(const std::string& path);
