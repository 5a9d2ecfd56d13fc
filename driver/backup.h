#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/failure.h"
#include "driver/plan.h"

struct BackupOutcome {
  bool complete = false;
  std::optional<std::string> failedName;  // the file that could not be copied
  // Why it ended early; without failedName the folder could not be made or
  // flushed, which no single copy is to blame for.
  std::optional<Failure> failure;
  // The run's record in the backup folder, once it has one.
  std::string record;
  // Once complete, the CRC-32 of each copy as it was written, in the
  // plan's order.
  std::vector<uint32_t> copyCrcs;
  // An interrupt ended it between two copies (no failure then).
  bool interrupted = false;
};

// Makes the plan's backup folder and copies every listed file into it, each
// under a temporary name until it is flushed, in batches (a batch's files
// open at once, so the batch bounds the descriptors held). Once every copy
// has its name, the backup folder and the game folder are flushed: the copies
// last before the first save changes. A backup that ends early removes the
// copies it made (the originals are all still in place).
//
// The backup folder also gets the run's record: recordOpening, then the
// backup line. It is written first, saying incomplete, its name flushed
// before any copy; once every copy has its name it is replaced by one saying
// complete, before the folders are flushed. A backup that ends early leaves
// its folder with only the record, saying incomplete, where and why.
BackupOutcome BackUp(const Plan& plan, const std::string& recordOpening);

// Removes the copies of a complete backup, leaving its record: for a run
// that changed no save, whose copies only duplicate what is still in place.
// Whether every copy went.
bool RemoveCopies(const Plan& plan);

// Removes a backup folder whole: its copies, its record, then the folder.
// For a restore that changed nothing. Whether it went.
bool RemoveBackupFolder(const Plan& plan);

// A killed run or restore leaves its temporary files beside the saves and in
// its backup folder; the old ones go before anything is listed.
void RemoveLeftovers(const std::string& gameFolder);
