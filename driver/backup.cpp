#include "driver/backup.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "driver/record_file.h"
#include "driver/run_record.h"
#include "platform/platform.h"
#include "storage/crc32.h"

namespace {

// Enough copies at once for their flushes to overlap in one wait; few
// enough descriptors for any system's limit.
constexpr size_t kBatchSize = 128;

// Writes the record whole through the one durable write path: flushed
// before it takes its name, which replaces the one it had.
platform::Refusal WriteRecord(const std::string& path, const std::string& text,
                              platform::FolderFlush folderFlush) {
  platform::FileReplacement file;
  const platform::Refusal refusal = file.Begin(path);
  if (refusal != platform::Refusal::kNone) return refusal;
  file.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  file.Flush();
  file.Commit(folderFlush);
  return refusal;
}

// The plan's backup folder while the backup fills it. Until it is sealed
// it is provisional: whatever ends the backup early, the copies go (each a
// duplicate of a file still in place) and the folder keeps only its record,
// saying where and why the backup ended.
class BackupFolder {
 public:
  BackupFolder(const Plan& plan, const std::string& recordOpening)
      : path_(plan.BackupFolder()),
        record_(platform::JoinPath(path_, kRecordName)),
        gameFolder_(plan.gameFolder),
        opening_(recordOpening),
        files_(plan.names.size()) {}
  BackupFolder(const BackupFolder&) = delete;
  BackupFolder& operator=(const BackupFolder&) = delete;
  ~BackupFolder() {
    try {
      if (stage_ != Stage::kSealed && stage_ != Stage::kEnded) End({});
    } catch (...) {
    }
  }

  // Makes the folder and its record saying incomplete, its name flushed
  // before any copy, so that a backup that never finishes (killed, the
  // power cut) is never taken for a folder made before records were kept.
  // Only the name must last: a record cut short or left empty by a power
  // cut says no complete backup either. Throws FileError.
  void Make() {
    platform::MakeFolder(path_);
    stage_ = Stage::kMade;
    const std::string text = opening_ + RecordBackupLine(files_, BackupState::kIncomplete);
    platform::MakeFileWithLastingName(
        path_, std::string(kRecordName),
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    stage_ = Stage::kRecorded;
  }

  std::string PathOf(const std::string& name) const { return platform::JoinPath(path_, name); }

  // A copy that has its name.
  void Keep(const std::string& name) { copies_.push_back(PathOf(name)); }

  // Every copy has its name: the record says so, and lists every copy with
  // its CRC-32, before the folders are flushed, the copies' names and its own
  // with them. So before any save changes the record vouches for each copy,
  // even should the rest of the record never reach the disk. False when the
  // record is refused; throws FileError. Only then do the copies stay.
  [[nodiscard]] bool Seal(const std::vector<std::string>& names,
                          const std::vector<uint32_t>& crcs) {
    std::string text = opening_ + RecordBackupLine(files_, BackupState::kComplete);
    for (size_t i = 0; i < names.size(); ++i) text += RecordCopyLine(names[i], crcs[i]);
    if (WriteRecord(record_, text, platform::FolderFlush::kNo) != platform::Refusal::kNone) {
      return false;
    }
    platform::FlushFolder(path_);
    platform::FlushFolder(gameFolder_);
    stage_ = Stage::kSealed;
    return true;
  }

  // The record's path, once sealed.
  const std::string& record() const { return record_; }

  // Ends the backup early: the copies go, and the record says why (cause,
  // the fields behind "incomplete"). When it cannot and no copy is left,
  // the record and the folder go too; a copy that stays keeps the record,
  // so that its folder is never taken for one made before records were
  // kept. The record's path, or nothing when the folder keeps none.
  std::string End(const std::vector<std::string>& cause) {
    const Stage stage = std::exchange(stage_, Stage::kEnded);
    if (stage == Stage::kMade) platform::RemoveEmptyFolder(path_);
    if (stage != Stage::kRecorded) return {};
    bool removedAll = true;
    for (const std::string& copy : copies_) removedAll = platform::RemoveFile(copy) && removedAll;
    try {
      if (WriteRecord(record_, opening_ + RecordBackupLine(files_, BackupState::kIncomplete, cause),
                      platform::FolderFlush::kYes) == platform::Refusal::kNone) {
        return record_;
      }
    } catch (const std::exception&) {
    }
    if (!removedAll) return record_;
    platform::RemoveFile(record_);
    platform::RemoveEmptyFolder(path_);
    return {};
  }

 private:
  enum class Stage { kNone, kMade, kRecorded, kSealed, kEnded };

  const std::string path_;
  const std::string record_;
  const std::string gameFolder_;
  const std::string opening_;
  const size_t files_;
  Stage stage_ = Stage::kNone;
  std::vector<std::string> copies_;  // the copies that have their names
};

// Copies every file of the plan into folder, in batches; a refusal ends it,
// noted in outcome. copying is the file whose copy is under way, for the
// failure an exception stands for.
void CopyAll(const Plan& plan, BackupFolder& folder, std::optional<size_t>& copying,
             BackupOutcome& outcome) {
  for (size_t first = 0; first < plan.names.size(); first += kBatchSize) {
    const size_t count = std::min(kBatchSize, plan.names.size() - first);
    std::vector<platform::FileReplacement> batch(count);
    for (size_t i = 0; i < count; ++i) {
      if (platform::InterruptRequested()) {
        outcome.interrupted = true;
        return;
      }
      const std::string& name = plan.names[first + i];
      copying = first + i;
      uint32_t& crc = outcome.copyCrcs[first + i];
      const platform::Refusal refusal =
          batch[i].BeginCopy(plan.PathOf(name), folder.PathOf(name),
                             [&crc](std::span<const uint8_t> piece) { crc = Crc32(crc, piece); });
      if (refusal != platform::Refusal::kNone) {
        outcome.failedName = name;
        outcome.failure = RefusalFailure(refusal);
        return;
      }
    }
    // A flush that fails is the folder's failure: the copies are all made.
    copying.reset();
    for (platform::FileReplacement& copy : batch) copy.StartFlush();
    for (platform::FileReplacement& copy : batch) copy.Flush();
    for (size_t i = 0; i < count; ++i) {
      copying = first + i;
      batch[i].Commit(platform::FolderFlush::kNo);
      folder.Keep(plan.names[first + i]);
    }
    copying.reset();
  }
}

}  // namespace

BackupOutcome BackUp(const Plan& plan, const std::string& recordOpening) {
  BackupOutcome outcome;
  BackupFolder folder(plan, recordOpening);
  std::optional<size_t> copying;  // the file whose copy is under way
  outcome.copyCrcs.assign(plan.names.size(), 0);
  try {
    folder.Make();
    CopyAll(plan, folder, copying, outcome);
    if (!outcome.failure && !outcome.interrupted && !folder.Seal(plan.names, outcome.copyCrcs)) {
      outcome.failure.emplace().kind = Failure::Kind::kNoPermission;
    }
  } catch (const std::exception&) {
    // The batch under way has removed its temporary files by now.
    outcome.failure = CurrentFailure();
    if (copying) {
      outcome.failedName = plan.names[*copying];
      // Whichever call met it first (Windows refuses to open a folder as
      // access denied), a folder or device named like a save is what the
      // person has to know about.
      const platform::Kind kind = platform::KindOfPath(plan.PathOf(*outcome.failedName));
      if (kind == platform::Kind::kFolder || kind == platform::Kind::kOther) {
        outcome.failure->kind = Failure::Kind::kNotRegularFile;
      }
    }
  }
  if (!outcome.failure && !outcome.interrupted) {
    outcome.complete = true;
    outcome.record = folder.record();
    return outcome;
  }
  std::vector<std::string> cause;
  if (!outcome.failure) cause.emplace_back(record_words::kInterrupted);
  if (outcome.failedName) cause.push_back(*outcome.failedName);
  if (outcome.failure) {
    for (std::string& field : RecordCause(*outcome.failure)) cause.push_back(std::move(field));
  }
  outcome.record = folder.End(cause);
  outcome.copyCrcs.clear();
  return outcome;
}

bool RemoveCopies(const Plan& plan) {
  bool removedAll = true;
  for (const std::string& name : plan.names) {
    removedAll = platform::RemoveFile(platform::JoinPath(plan.BackupFolder(), name)) && removedAll;
  }
  return removedAll;
}

bool RemoveBackupFolder(const Plan& plan) {
  // A backup that ended early has removed its copies already.
  for (const std::string& name : plan.names) {
    platform::RemoveFile(platform::JoinPath(plan.BackupFolder(), name));
  }
  platform::RemoveFile(platform::JoinPath(plan.BackupFolder(), kRecordName));
  return platform::RemoveEmptyFolder(plan.BackupFolder());
}

void RemoveLeftovers(const std::string& gameFolder) {
  platform::RemoveStaleTemporaryFiles(gameFolder);
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    const std::string folder = platform::JoinPath(gameFolder, BackupFolderName(number));
    if (platform::KindOfPath(folder) == platform::Kind::kFolder) {
      platform::RemoveStaleTemporaryFiles(folder);
    }
  }
}
