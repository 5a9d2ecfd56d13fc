#include "driver/backup.h"

#include <algorithm>
#include <exception>
#include <vector>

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

// Removes what an early end leaves: the copies already named, then the
// folder. Each is a duplicate of a file still in place.
void RemoveCopies(const std::string& folder, const std::vector<std::string>& copies) {
  for (const std::string& copy : copies) platform::RemoveFile(copy);
  platform::RemoveEmptyFolder(folder);
}

}  // namespace

BackupOutcome BackUp(const Plan& plan) {
  BackupOutcome outcome;
  const std::string folder = plan.BackupFolder();
  std::vector<std::string> named;  // copies that have their names
  bool folderMade = false;
  std::optional<size_t> copying;  // the file whose copy is under way
  try {
    platform::MakeFolder(folder);
    folderMade = true;
    for (size_t first = 0; first < plan.names.size(); first += kBatchSize) {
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
    if (folderMade) RemoveCopies(folder, named);
    return outcome;
  }
  outcome.complete = true;
  outcome.files = named.size();
  return outcome;
}
