#include "driver/backup.h"

#include <algorithm>
#include <exception>
#include <span>
#include <vector>

#include "driver/record_file.h"
#include "driver/run_record.h"
#include "platform/platform.h"

namespace {

// Enough copies at once for their flushes to overlap in one wait; few
// enough descriptors for any system's limit.
constexpr size_t kBatchSize = 128;

// Writes the record whole through the one durable write path: flushed
// before it takes its name, which replaces the one it had.
platform::Refusal WriteRecord(const std::string& path, const std::string& text, bool flushFolder) {
  platform::FileReplacement file;
  const platform::Refusal refusal = file.Begin(path);
  if (refusal != platform::Refusal::kNone) return refusal;
  file.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  file.Flush();
  file.Commit(flushFolder);
  return refusal;
}

// Removes what an early end leaves: the copies already named, each a
// duplicate of a file still in place. The folder keeps the record, now
// saying where and why the backup ended. When that cannot be written and
// no copy is left, the record and the folder go too; a copy that stays keeps
// the record, so that its folder is never taken for one made before records
// were kept.
bool RemoveCopiesAfterEarlyEnd(const std::string& folder, const std::vector<std::string>& copies,
                               const std::string& recordPath, const std::string& record) {
  bool removedAll = true;
  for (const std::string& copy : copies) removedAll = platform::RemoveFile(copy) && removedAll;
  try {
    if (WriteRecord(recordPath, record, true) == platform::Refusal::kNone) return true;
  } catch (const std::exception&) {
  }
  if (!removedAll) return true;
  platform::RemoveFile(recordPath);
  platform::RemoveEmptyFolder(folder);
  return false;
}

}  // namespace

BackupOutcome BackUp(const Plan& plan, const std::string& recordOpening) {
  BackupOutcome outcome;
  const std::string folder = plan.BackupFolder();
  const std::string recordPath = platform::JoinPath(folder, kRecordName);
  std::vector<std::string> named;  // copies that have their names
  bool folderMade = false;
  bool recordMade = false;
  std::optional<size_t> copying;  // the file whose copy is under way
  try {
    platform::MakeFolder(folder);
    folderMade = true;
    // Before any copy, so that a backup that never finishes (killed, the
    // power cut) still says so and is never taken for a folder made before
    // records were kept.
    if (WriteRecord(recordPath, recordOpening + RecordBackupLine(plan.names.size(), false), true) !=
        platform::Refusal::kNone) {
      outcome.failure.emplace().kind = Failure::Kind::kNoPermission;
    } else {
      recordMade = true;
    }
    for (size_t first = 0; first < plan.names.size() && !outcome.failure; first += kBatchSize) {
      const size_t count = std::min(kBatchSize, plan.names.size() - first);
      std::vector<platform::FileReplacement> batch(count);
      for (size_t i = 0; i < count; ++i) {
        const std::string& name = plan.names[first + i];
        copying = first + i;
        const platform::Refusal refusal =
            batch[i].BeginCopy(plan.PathOf(name), platform::JoinPath(folder, name));
        if (refusal != platform::Refusal::kNone) {
          outcome.failedName = name;
          outcome.failure = RefusalFailure(refusal);
          break;
        }
      }
      if (outcome.failure) break;
      // A flush that fails is the folder's failure: the copies are all made.
      copying.reset();
      for (platform::FileReplacement& copy : batch) copy.StartFlush();
      for (platform::FileReplacement& copy : batch) copy.Flush();
      for (size_t i = 0; i < count; ++i) {
        copying = first + i;
        batch[i].Commit(false);
        named.push_back(platform::JoinPath(folder, plan.names[first + i]));
      }
      copying.reset();
    }
    if (!outcome.failure) {
      // Every copy has its name: the record says so before the folders are
      // flushed, the copies' names and its own with them.
      if (WriteRecord(recordPath, recordOpening + RecordBackupLine(plan.names.size(), true),
                      false) != platform::Refusal::kNone) {
        outcome.failure.emplace().kind = Failure::Kind::kNoPermission;
      } else {
        platform::FlushFolder(folder);
        platform::FlushFolder(plan.gameFolder);
      }
    }
  } catch (const std::exception&) {
    // The batch under way has removed its temporary files by now.
    outcome.failure = CurrentFailure();
    if (copying) {
      outcome.failedName = plan.names[*copying];
      // Whichever call met it first (Windows refuses to open a folder as
      // access denied), a folder or device named like a save is what the
      // person has to know about.
      const platform::Kind kind = platform::KindOf(plan.PathOf(*outcome.failedName));
      if (kind == platform::Kind::kFolder || kind == platform::Kind::kOther) {
        outcome.failure->kind = Failure::Kind::kNotRegularFile;
      }
    }
  }
  if (outcome.failure) {
    if (folderMade && recordMade) {
      std::vector<std::string> cause;
      if (outcome.failedName) cause.push_back(*outcome.failedName);
      for (std::string& field : RecordCause(*outcome.failure)) cause.push_back(std::move(field));
      if (RemoveCopiesAfterEarlyEnd(
              folder, named, recordPath,
              recordOpening + RecordBackupLine(plan.names.size(), false, cause))) {
        outcome.record = recordPath;
      }
    } else if (folderMade) {
      platform::RemoveEmptyFolder(folder);
    }
    return outcome;
  }
  outcome.complete = true;
  outcome.files = named.size();
  outcome.record = recordPath;
  return outcome;
}

bool RemoveCopies(const Plan& plan) {
  bool removedAll = true;
  for (const std::string& name : plan.names) {
    removedAll = platform::RemoveFile(platform::JoinPath(plan.BackupFolder(), name)) && removedAll;
  }
  return removedAll;
}

void RemoveLeftovers(const std::string& gameFolder) {
  platform::RemoveStaleTemporaryFiles(gameFolder);
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    const std::string folder = platform::JoinPath(gameFolder, BackupFolderName(number));
    if (platform::KindOf(folder) == platform::Kind::kFolder) {
      platform::RemoveStaleTemporaryFiles(folder);
    }
  }
}
