#include "driver/restore.h"

#include <algorithm>
#include <exception>
#include <span>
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
#include "storage/crc32.h"

namespace {

using State = RestoreStep::State;

struct PutBackOutcome {
  bool restored = false;
  std::optional<Failure> failure;  // with restored: its folder's flush
  uint32_t writtenCrc = 0;         // of the bytes written, as they were written
  bool abandoned = false;          // the system ends the process within seconds
};

// Puts one backup copy in place of the save: its bytes, mode (attributes)
// and time, the save's owner kept. A save that cannot be replaced after all
// (changed since the plan) is a failure of its own kind.
PutBackOutcome PutBack(const std::string& copy, const std::string& target) {
  PutBackOutcome outcome;
  try {
    platform::FileReplacement replacement;
    const platform::Refusal refusal =
        replacement.BeginCopy(copy, target, [&outcome](std::span<const uint8_t> piece) {
          outcome.writtenCrc = Crc32(outcome.writtenCrc, piece);
        });
    if (refusal != platform::Refusal::kNone) {
      Failure failure = RefusalFailure(refusal);
      failure.path = target;
      outcome.failure = failure;
      return outcome;
    }
    if (platform::InterruptIsUrgent()) throw platform::Abandoned();
    replacement.Commit(platform::FolderFlush::kYes);
    outcome.restored = true;
  } catch (const platform::FolderNotFlushed& error) {
    outcome.restored = true;
    outcome.failure = FailureOf(error);
  } catch (const platform::Abandoned&) {
    outcome.abandoned = true;
  } catch (const std::exception&) {
    outcome.failure = CurrentFailure();
  }
  return outcome;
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
    if (step.state == State::kPutBack) {
      // A pipe keeps the fixed verdict; a console is told the save changed.
      say(step.name, step.changedSinceRun
                         ? ForReader(TextId::kCheckRestorePutBack, TextId::kCheckRestoreChanged)
                         : TextId::kCheckRestorePutBack);
    }
    if (step.state == State::kAlready) say(step.name, TextId::kCheckRestoreAlready);
  }
  for (const std::string& name : plan.left) say(name, TextId::kCheckRestoreLeft);
}

// The size of the save put back, its checksums (the copy this restore made
// of what it replaced, and the bytes it wrote), whether the save had changed
// since the run, and the cause of a folder flush that failed after it.
std::vector<std::string> RestoredDetails(const RestoreStep& step, const PutBackOutcome& put,
                                         const std::optional<uint32_t>& ownCopyCrc) {
  std::vector<std::string> details;
  try {
    details.push_back(std::to_string(platform::FileReader(step.target).size()));
  } catch (const platform::FileError&) {
    details.push_back("-");
  }
  if (ownCopyCrc) details.push_back(CopyCrcField(*ownCopyCrc));
  details.push_back(WrittenCrcField(put.writtenCrc));
  if (step.changedSinceRun) details.emplace_back(record_words::kChangedSinceRun);
  if (put.failure) {
    for (std::string& field : RecordCause(*put.failure)) details.push_back(std::move(field));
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

// How far the restore came.
struct PutBackEnd {
  bool complete = false;
  size_t restored = 0;  // saves put back (a changed save among them)
};

// Puts every planned copy back, in order, each told and recorded; it ends at
// the first that fails, or between two files at an interrupt, the rest
// recorded as not reached.
PutBackEnd PutBackAll(Report& report, const RestorePlan& plan, const Plan& backupPlan,
                      const BackupOutcome& backup) {
  namespace words = record_words;
  PutBackEnd end;
  const auto notReached = [&plan](size_t from) {
    std::string lines;
    for (size_t j = from; j < plan.steps.size(); ++j) {
      lines += RecordFileLine(plan.steps[j].name, plan.steps[j].version, words::kNotReached);
    }
    return lines;
  };
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const RestoreStep& step = plan.steps[i];
    if (step.state == State::kAlready) {
      AppendToRecord(report.recordPath,
                     RecordFileLine(step.name, step.version, words::kAlreadyInPlace),
                     RecordFlush::kNo);
      continue;
    }
    if (platform::InterruptRequested()) {
      report.interrupted = true;
      AppendToRecord(report.recordPath, notReached(i), RecordFlush::kNo);
      return end;
    }
    Say(TextId::kRestoring, {step.name});
    const PutBackOutcome put = PutBack(step.copy, step.target);
    if (put.abandoned) {
      report.interrupted = true;
      AppendToRecord(report.recordPath, notReached(i), RecordFlush::kNo);
      return end;
    }
    std::string lines;
    if (put.restored) {
      ++end.restored;
      lines = RecordFileLine(step.name, step.version, words::kRestored,
                             RestoredDetails(step, put, OwnCopyCrc(backupPlan, backup, step.name)));
      if (step.changedSinceRun)
        SayOnConsole(TextId::kRestoreChangedKept, {step.name, report.backupName});
    } else {
      Say(TextId::kRestoreFailed, {step.name});
      lines =
          RecordFileLine(step.name, step.version, words::kRestoreError, RecordCause(*put.failure));
    }
    if (put.failure) {
      SayCause(*put.failure);
      lines += notReached(i + 1);
    }
    AppendToRecord(report.recordPath, lines, RecordFlush::kNo);
    if (put.failure) return end;
  }
  end.complete = true;
  return end;
}

// Settings the run never changed, and saves made since, stay as they are.
void KeepTheRest(Report& report, const RestorePlan& plan) {
  for (const std::string& name : plan.left) {
    SayOnConsole(TextId::kRestoreLeft, {name});
    AppendToRecord(report.recordPath, RecordFileLine(name, std::nullopt, record_words::kKept),
                   RecordFlush::kNo);
  }
}

}  // namespace

int RunRestore(const Options& options) {
  Report report = StartReport(options);
  report.restore = true;
  // --check --restore foretells: no lock kept, nothing written, no wait.
  const auto end = [&](int code) { return options.check ? code : ReportEnd(report, code); };
  // An old game under Program Files keeps its saves where the system
  // redirects its writes: those are the saves it plays.
  const std::string installed = GameFolder(options.path);
  const std::string defaultFolder = VirtualizedGameFolder(installed);
  if (defaultFolder != installed) SayOnConsole(TextId::kVirtualStoreFolder, {defaultFolder});
  const std::string gameFolder =
      options.backup ? GameFolderOfBackup(defaultFolder, *options.backup) : defaultFolder;
  report.gameFolder = gameFolder;

  // The lock comes first: a run under way may be making a backup folder
  // that has no record yet; --check --restore only asks whether it could be
  // taken. A folder that is not there has no lock to take, nor a backup; one
  // that cannot be looked at is locked as any other, and its failure told.
  platform::FolderLock lock;
  if (platform::KindOfPath(gameFolder) != platform::Kind::kNothing &&
      !(options.check ? GameFolderCouldBeLocked(gameFolder) : LockGameFolder(lock, gameFolder))) {
    return end(1);
  }
  // Whatever the restore then finds to do, a killed run's temporary files go.
  if (!options.check) RemoveLeftovers(gameFolder);
  const RestoreChoice choice = options.backup ? ChooseGivenBackup(defaultFolder, *options.backup)
                                              : ChooseOriginals(gameFolder);
  if (!choice.source) {
    SayNoSource(choice, gameFolder);
    return end(1);
  }
  const RestoreSource& source = *choice.source;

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
    SayNumbersExhausted();
    return end(1);
  }
  if (options.check) {
    const RestoreNeeds needs = NeedsOf(plan);
    if (!SayWhetherItFits(game.gameFolder, needs.copies + needs.largest)) return 1;
    Say(TextId::kCheckRestoreWould, {source.name});
    return 0;
  }

  platform::CatchInterrupts();
  const Plan backupPlan = BackupPlanFor(game, plan);
  const BackupOutcome backup =
      BackUpReported(report, backupPlan, RecordOpeningNow(backupPlan.gameFolder, source.name));
  if (backup.interrupted) report.interrupted = true;
  const PutBackEnd put =
      backup.complete ? PutBackAll(report, plan, backupPlan, backup) : PutBackEnd{};
  if (!put.complete && put.restored == 0) {
    // Nothing changed: its own backup would only duplicate the saves.
    RemoveBackupFolder(backupPlan);
    report.backupName.clear();
    report.recordPath.clear();
    if (backup.complete || report.interrupted) SayOnConsole(TextId::kRestoreNothingChanged);
    return ReportEnd(report, 1);
  }
  if (!put.complete) return ReportEnd(report, 1);
  KeepTheRest(report, plan);
  Say(TextId::kRestoreDone, {source.name});
  return ReportEnd(report, 0);
}
