#include "driver/restore.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "driver/backup.h"
#include "driver/failure.h"
#include "driver/folder_lock.h"
#include "driver/game_folder.h"
#include "driver/plan.h"
#include "driver/record_file.h"
#include "driver/report.h"
#include "driver/restore_plan.h"
#include "driver/restore_source.h"
#include "driver/run_record.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

using State = RestoreStep::State;

struct PutBackOutcome {
  bool restored = false;
  std::optional<Failure> failure;  // with restored: its folder's flush
};

// Puts one backup copy in place of the save: its bytes, mode (attributes)
// and time, the save's owner kept. A save that cannot be replaced after all
// (changed since the plan) is a failure of its own kind.
PutBackOutcome PutBack(const std::string& copy, const std::string& target) {
  try {
    platform::FileReplacement replacement;
    const platform::Refusal refusal = replacement.BeginCopy(copy, target);
    if (refusal != platform::Refusal::kNone) {
      Failure failure = RefusalFailure(refusal);
      failure.path = target;
      return {false, failure};
    }
    replacement.Commit(true);
  } catch (const platform::FolderNotFlushed& error) {
    return {true, FailureOf(error)};
  } catch (const std::exception&) {
    return {false, CurrentFailure()};
  }
  return {true, std::nullopt};
}

void SayNoSource(const RestoreChoice& choice, const std::string& gameFolder) {
  switch (choice.why) {
    case NoRestore::kNoBackup:
      Say(TextId::kRestoreNoBackup);
      break;
    case NoRestore::kMissing:
      Say(TextId::kRestoreMissing, {choice.asked});
      break;
    case NoRestore::kIncomplete:
      Say(TextId::kRestoreIncomplete, {choice.asked});
      return;
    case NoRestore::kNothingToPutBack:
      Say(TextId::kRestoreNothing, {choice.asked});
      return;
  }
  SayOnConsole(TextId::kRestoreLookedIn,
               {platform::AbsolutePath(platform::JoinPath(gameFolder, ""))});
}

// The line that names the file that stops the restore, and why; on a
// console, for a save that cannot be replaced, what to do.
void SayStop(const RestoreStep& step) {
  TextId text = TextId::kRestoreTargetRefused;
  switch (step.state) {
    case State::kCopyMissing:
      text = TextId::kRestoreCopyMissing;
      break;
    case State::kCopyNotRegular:
      text = TextId::kRestoreCopyNotRegular;
      break;
    case State::kCopyChanged:
      text = TextId::kRestoreCopyChanged;
      break;
    case State::kTargetRefused:
    case State::kPutBack:
    case State::kAlready:
      break;
  }
  Say(text, {step.name});
  if (step.state == State::kTargetRefused) SayCause(RefusalFailure(step.refusal));
}

// --check --restore: the folder, a line a file, then the end (printed by the
// caller) that the restore would come to.
void SayForecast(const RestoreSource& source, const RestorePlan& plan) {
  Say(TextId::kCheckRestoreFrom, {source.name});
  const auto say = [](const std::string& name, TextId verdict) {
    Say(TextId::kCheckFile, {name, Spoken(verdict)});
  };
  for (const RestoreStep& step : plan.steps) {
    if (step.state == State::kPutBack) say(step.name, TextId::kCheckRestorePutBack);
    if (step.state == State::kAlready) say(step.name, TextId::kCheckRestoreAlready);
  }
  for (const std::string& name : plan.left) say(name, TextId::kCheckRestoreLeft);
}

// The size of the save put back ("-" when it cannot be read), its checksums,
// and the cause of a folder flush that failed after it.
std::vector<std::string> RestoredDetails(const RestoreStep& step,
                                         const std::optional<uint32_t>& ownCopyCrc,
                                         const std::optional<Failure>& failure) {
  std::vector<std::string> details;
  try {
    const auto size = platform::ReadWholeFile(step.target);
    details.push_back(size ? std::to_string(size->size()) : "-");
  } catch (const platform::FileError&) {
    details.push_back("-");
  }
  if (ownCopyCrc) details.push_back(CopyCrcField(*ownCopyCrc));
  if (step.crc) details.push_back(WrittenCrcField(*step.crc));
  if (failure) {
    for (std::string& field : RecordCause(*failure)) details.push_back(std::move(field));
  }
  return details;
}

// What the restore replaces, backed up first as a run backs it up, so that
// the restore can itself be undone.
Plan BackupPlanFor(const Plan& game, const RestorePlan& plan) {
  Plan backupPlan = game;
  backupPlan.names.clear();
  for (const RestoreStep& step : plan.steps) {
    if (step.state == State::kPutBack && platform::PathExists(step.target)) {
      backupPlan.names.push_back(step.name);
    }
  }
  return backupPlan;
}

// The CRC-32 of the copy this restore made of what it replaced, if any.
std::optional<uint32_t> OwnCopyCrc(const Plan& backupPlan, const BackupOutcome& backup,
                                   const std::string& name) {
  const auto found = std::find(backupPlan.names.begin(), backupPlan.names.end(), name);
  if (found == backupPlan.names.end()) return std::nullopt;
  return backup.copyCrcs[static_cast<size_t>(found - backupPlan.names.begin())];
}

// Puts every planned copy back, in order, each told and recorded; false at
// the first that fails, the rest recorded as not reached.
bool PutBackAll(Report& report, const RestorePlan& plan, const Plan& backupPlan,
                const BackupOutcome& backup) {
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const RestoreStep& step = plan.steps[i];
    if (step.state == State::kAlready) {
      AppendToRecord(report.recordPath, RecordFileLine(step.name, step.version, "already in place"),
                     false);
      continue;
    }
    Say(TextId::kRestoring, {step.name});
    const PutBackOutcome put = PutBack(step.copy, step.target);
    std::string lines;
    if (put.restored) {
      lines = RecordFileLine(
          step.name, step.version, "restored",
          RestoredDetails(step, OwnCopyCrc(backupPlan, backup, step.name), put.failure));
    } else {
      Say(TextId::kRestoreFailed, {step.name});
      lines = RecordFileLine(step.name, step.version, "restore error", RecordCause(*put.failure));
    }
    if (put.failure) {
      SayCause(*put.failure);
      for (size_t j = i + 1; j < plan.steps.size(); ++j) {
        lines += RecordFileLine(plan.steps[j].name, plan.steps[j].version, "not reached");
      }
    }
    AppendToRecord(report.recordPath, lines, false);
    if (put.failure) return false;
  }
  return true;
}

// Settings the run never changed, and saves made since, stay as they are.
void KeepTheRest(Report& report, const RestorePlan& plan) {
  for (const std::string& name : plan.left) {
    SayOnConsole(TextId::kRestoreLeft, {name});
    AppendToRecord(report.recordPath, RecordFileLine(name, std::nullopt, "kept"), false);
  }
}

}  // namespace

int RunRestore(const Options& options) {
  Report report = StartReport();
  report.restore = true;
  // --check --restore foretells: no lock kept, nothing written, no wait.
  const auto end = [&](int code) { return options.check ? code : ReportEnd(report, code); };
  const std::string defaultFolder = GameFolder(options.path);
  const std::string gameFolder =
      options.backup ? GameFolderOfBackup(defaultFolder, *options.backup) : defaultFolder;

  // The lock comes first: a run under way may be making a backup folder
  // that has no record yet; --check --restore only asks whether it could be
  // taken. A folder that is not there has no lock to take, nor a backup.
  platform::FolderLock lock;
  if (platform::KindOfPath(gameFolder) == platform::Kind::kFolder &&
      !(options.check ? GameFolderCouldBeLocked(gameFolder) : LockGameFolder(lock, gameFolder))) {
    return end(1);
  }
  const RestoreChoice choice = options.backup ? ChooseGivenBackup(defaultFolder, *options.backup)
                                              : ChooseNewestBackup(gameFolder);
  if (!choice.source) {
    SayNoSource(choice, gameFolder);
    return end(1);
  }
  const RestoreSource& source = *choice.source;

  if (!options.check) RemoveLeftovers(gameFolder);
  const Plan game = MakePlan(gameFolder);
  const RestorePlan plan = PlanRestore(source, choice.copies, game.names);
  if (options.check) SayForecast(source, plan);
  // Nothing changes unless every copy can go back.
  if (plan.stop) {
    SayStop(plan.steps[*plan.stop]);
    return end(1);
  }
  if (plan.NothingToDo()) {
    Say(TextId::kRestoreAlready, {source.name});
    return end(0);
  }
  if (!game.backupNumber) {
    ReportNumbersExhausted(report);
    return end(1);
  }
  if (options.check) {
    Say(TextId::kCheckRestoreWould, {source.name});
    return 0;
  }

  const Plan backupPlan = BackupPlanFor(game, plan);
  const BackupOutcome backup =
      BackUpReported(report, backupPlan, RecordOpeningNow(backupPlan.gameFolder, source.name));
  if (!backup.complete || !PutBackAll(report, plan, backupPlan, backup))
    return ReportEnd(report, 1);
  KeepTheRest(report, plan);
  Say(TextId::kRestoreDone, {source.name});
  return ReportEnd(report, 0);
}
