#include "driver/restore.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "driver/backup.h"
#include "driver/failure.h"
#include "driver/file_list.h"
#include "driver/game_folder.h"
#include "driver/plan.h"
#include "driver/record_file.h"
#include "driver/report.h"
#include "driver/restore_source.h"
#include "driver/run_record.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

// The backup's own copy, bytes and time, is already in place: a save the run
// left as it was (read-only, another user's) needs no putting back, and may
// not be replaceable at all.
bool AlreadyInPlace(const std::string& copy, const std::string& target) {
  const auto time = platform::ModificationTime(target);
  if (!time || time != platform::ModificationTime(copy)) return false;
  const auto bytes = platform::ReadWholeFile(target);
  return bytes && bytes == platform::ReadWholeFile(copy);
}

// Puts one backup copy in place of the save: its bytes, mode (attributes)
// and time, the save's owner kept. Throws FileError; a save that cannot be
// replaced is a failure of its own kind.
std::optional<Failure> PutBack(const std::string& copy, const std::string& target) {
  try {
    platform::FileReplacement replacement;
    const platform::Refusal refusal = replacement.BeginCopy(copy, target);
    if (refusal != platform::Refusal::kNone) {
      if (AlreadyInPlace(copy, target)) return std::nullopt;
      Failure failure;
      failure.kind = refusal == platform::Refusal::kNotRegularFile ? Failure::Kind::kNotRegularFile
                                                                   : Failure::Kind::kNoPermission;
      failure.path = target;
      return failure;
    }
    replacement.Commit(true);
  } catch (const std::exception&) {
    return CurrentFailure();
  }
  return std::nullopt;
}

void PrintRefusal(const RestoreChoice& choice) {
  switch (choice.why) {
    case NoRestore::kNoBackup:
      Say(TextId::kRestoreNoBackup);
      break;
    case NoRestore::kMissing:
      Say(TextId::kRestoreMissing, {choice.asked});
      break;
    case NoRestore::kIncomplete:
      Say(TextId::kRestoreIncomplete, {choice.asked});
      break;
  }
}

}  // namespace

int RunRestore(const Options& options) {
  Report report = StartReport();
  report.restore = true;
  const std::string defaultFolder = GameFolder(options.path);
  const std::string gameFolder =
      options.backup ? GameFolderOfBackup(defaultFolder, *options.backup) : defaultFolder;

  // The lock comes first: a run under way may be making a backup folder
  // that has no record yet.
  platform::FolderLock lock;
  if (!lock.Acquire(gameFolder)) {
    Say(TextId::kAnotherRun);
    return ReportEnd(report, 1);
  }
  const RestoreChoice choice = options.backup ? ChooseGivenBackup(defaultFolder, *options.backup)
                                              : ChooseNewestBackup(gameFolder);
  const std::vector<std::string> names =
      choice.source ? ListSaveFiles(choice.source->folder) : std::vector<std::string>{};
  if (!choice.source || names.empty()) {
    PrintRefusal(choice);
    return ReportEnd(report, 1);
  }
  const RestoreSource& source = *choice.source;

  RemoveLeftovers(gameFolder);
  const Plan plan = MakePlan(gameFolder);
  if (!plan.backupNumber) {
    Say(TextId::kBackupNumbersExhausted);
    return ReportEnd(report, 1);
  }

  // What is in place now is backed up first, exactly as a run backs it up,
  // so that this restore can itself be undone.
  const BackupOutcome backup =
      BackUpReported(report, plan, RecordOpeningNow(plan.gameFolder, source.name));
  if (!backup.complete) return ReportEnd(report, 1);

  for (size_t i = 0; i < names.size(); ++i) {
    Say(TextId::kRestoring, {names[i]});
    const std::string copy = platform::JoinPath(source.folder, names[i]);
    const std::optional<Failure> failure = PutBack(copy, plan.PathOf(names[i]));
    if (failure) {
      Say(TextId::kRestoreFailed, {names[i]});
      SayCause(*failure);
      std::string lines =
          RecordFileLine(names[i], std::nullopt, "restore error", RecordCause(*failure));
      for (size_t j = i + 1; j < names.size(); ++j) {
        lines += RecordFileLine(names[j], std::nullopt, "not reached");
      }
      AppendToRecord(report.recordPath, lines, false);
      return ReportEnd(report, 1);
    }
    const auto size = platform::ReadWholeFile(copy);
    const std::vector<std::string> sizes = {std::to_string(size ? size->size() : 0)};
    AppendToRecord(report.recordPath, RecordFileLine(names[i], std::nullopt, "restored", sizes),
                   false);
  }

  // Saves of the game folder that the backup does not hold stay as they are.
  for (const std::string& name : plan.names) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    SayOnConsole(TextId::kRestoreKept, {name});
    AppendToRecord(report.recordPath, RecordFileLine(name, std::nullopt, "kept"), false);
  }
  Say(TextId::kRestoreDone, {source.name});
  return ReportEnd(report, 0);
}
