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

Failure RefusalFailure(platform::Refusal refusal) {
  Failure failure;
  failure.kind = refusal == platform::Refusal::kNotRegularFile ? Failure::Kind::kNotRegularFile
                                                               : Failure::Kind::kNoPermission;
  return failure;
}

void Write(platform::FileReplacement& file, const std::string& text) {
  file.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Removes what an early end leaves: the copies already named, each a
// duplicate of a file still in place. The folder keeps the record of the
// run, saying incomplete; without one it goes too.
void RemoveCopies(const std::string& folder, const std::vector<std::string>& copies,
                  const std::string& record, std::string& recordPath) {
  for (const std::string& copy : copies) platform::RemoveFile(copy);
  try {
    const std::string path = platform::JoinPath(folder, kRecordName);
    platform::FileReplacement file;
    if (file.Begin(path) == platform::Refusal::kNone) {
      Write(file, record);
      file.Commit(true);
      recordPath = path;
      return;
    }
  } catch (const std::exception&) {
  }
  platform::RemoveEmptyFolder(folder);
}

}  // namespace

BackupOutcome BackUp(const Plan& plan, const std::string& recordOpening) {
  BackupOutcome outcome;
  const std::string folder = plan.BackupFolder();
  const std::string recordPath = platform::JoinPath(folder, kRecordName);
  platform::FileReplacement record;
  std::vector<std::string> named;  // copies that have their names
  bool folderMade = false;
  std::optional<size_t> copying;  // the file whose copy is under way
  try {
    platform::MakeFolder(folder);
    folderMade = true;
    if (record.Begin(recordPath) != platform::Refusal::kNone) {
      outcome.failure.emplace().kind = Failure::Kind::kNoPermission;
    } else {
      Write(record, recordOpening + RecordBackupLine(plan.names.size(), true));
      record.StartFlush();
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
      // The record, saying complete, takes its name after every copy.
      record.Commit(false);
      outcome.record = recordPath;
      platform::FlushFolder(folder);
      platform::FlushFolder(plan.gameFolder);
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
    outcome.record.clear();
    if (folderMade) {
      std::vector<std::string> cause;
      if (outcome.failedName) cause.push_back(*outcome.failedName);
      for (std::string& field : RecordCause(*outcome.failure)) cause.push_back(std::move(field));
      RemoveCopies(folder, named, recordOpening + RecordBackupLine(plan.names.size(), false, cause),
                   outcome.record);
    }
    return outcome;
  }
  outcome.complete = true;
  outcome.files = named.size();
  return outcome;
}
