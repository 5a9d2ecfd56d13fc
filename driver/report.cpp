#include "driver/report.h"

#include <exception>
#include <iostream>
#include <string_view>

#include "driver/record_file.h"
#include "driver/run_record.h"
#include "driver/voice.h"
#include "platform/platform.h"

void WaitForEnter() {
  try {
    std::string line;
    std::getline(std::cin, line);
  } catch (const std::exception&) {
  }
}

void WaitAtTheEnd() {
  // Dropped before the request appears, so that an Enter pressed once it is
  // on the screen always counts.
  platform::DiscardTypedInput();
  SayPrompt(TextId::kPressEnter);
  WaitForEnter();
}

// Keys typed from here on are not shown among the run's lines; they are
// dropped before its wait.
Report StartReport() {
  Report report;
  report.console = CurrentVoice().console;
  platform::HideTypedInput();
  return report;
}

void ReportNumbersExhausted(const Report&) {
  Say(TextId::kBackupNumbersExhausted);
  SayOnConsole(TextId::kNumbersExhaustedAdvice);
}

void ReportUndoHint(const Report&, const std::string& backupName) {
  // The undo script the Windows package puts beside the tool: 元に戻す.cmd.
  constexpr std::string_view kUndoScript = "\xe5\x85\x83\xe3\x81\xab\xe6\x88\xbb\xe3\x81\x99.cmd";
  SayOnConsole(platform::kFoldersAreDropped ? TextId::kUndoHintDrop : TextId::kUndoHintRun,
               {backupName, kUndoScript});
}

void ReportBackupStart(Report&, const std::string& backupName, size_t files) {
  SayOnConsole(TextId::kBackingUp, {backupName, std::to_string(files)});
}

void ReportBackup(Report& report, const std::string& backupName, const BackupOutcome& outcome) {
  report.recordPath = outcome.record;
  if (outcome.complete) {
    report.backupName = backupName;
    return;
  }
  if (outcome.interrupted) {
    report.interrupted = true;
    return;
  }
  if (outcome.failedName) {
    Say(TextId::kBackupCopyFailed, {*outcome.failedName});
  } else {
    Say(TextId::kBackupFolderNotCreated);
  }
  if (outcome.failure) SayCause(*outcome.failure);
}

BackupOutcome BackUpReported(Report& report, const Plan& plan, const std::string& recordOpening) {
  BackupOutcome backup;
  if (!plan.backupFolderCanBeMade) {
    backup.failure.emplace().kind = Failure::Kind::kNoPermission;
  } else {
    ReportBackupStart(report, plan.BackupName(), plan.names.size());
    backup = BackUp(plan, recordOpening);
  }
  ReportBackup(report, plan.BackupName(), backup);
  return backup;
}

void ReportConverting(Report&, const std::string& name) { Say(TextId::kConverting, {name}); }

namespace {

TextId SkippedLine(platform::Refusal refusal) {
  switch (refusal) {
    case platform::Refusal::kReadOnly:
      return TextId::kSkippedReadOnly;
    case platform::Refusal::kOwner:
      return TextId::kSkippedOwner;
    case platform::Refusal::kAccessList:
      return TextId::kSkippedAccessList;
    default:
      return TextId::kSkippedOther;
  }
}

}  // namespace

void ReportFile(Report& report, const FileOutcome& outcome) {
  using Done = FileOutcome::Done;
  AppendToRecord(report.recordPath, RecordLineOf(outcome), RecordFlush::kNo);
  switch (outcome.done) {
    case Done::kUnchanged:
      ++report.current;
      return;
    case Done::kConverted:
    case Done::kRewritten:
      if (outcome.done == Done::kConverted) {
        ++report.converted;
      } else {
        ++report.current;
        ++report.rewritten;
      }
      if (outcome.failure) {
        Say(TextId::kConversionError);
        SayCause(*outcome.failure);
      }
      return;
    case Done::kSkipped:
      SayOnConsole(SkippedLine(outcome.refusal));
      break;
    case Done::kError:
      if (outcome.failure && outcome.failure->classId) {
        Say(TextId::kInvalidClassId, {std::to_string(*outcome.failure->classId)});
      }
      Say(TextId::kConversionError);
      if (outcome.failure) SayCause(*outcome.failure);
      break;
    case Done::kNotASave:
      Say(TextId::kNotASave);
      break;
    case Done::kNewer:
      Say(TextId::kNewerVersion);
      break;
    case Done::kUnreadable:
      Say(TextId::kLoadFailed);
      break;
    case Done::kNotReached:
      ++report.notReached;
      return;
  }
  report.leftAsIs.push_back(outcome.name);
}

namespace {

void SayCount(TextId text, uint64_t count) { Say(text, {std::to_string(count)}); }

// What a person at the console does to put back what a run converted.
void SayHowToUndo() {
  constexpr std::string_view kUndoScript = "\xe5\x85\x83\xe3\x81\xab\xe6\x88\xbb\xe3\x81\x99.cmd";
  SayOnConsole(
      TextId::kUndoRunHint,
      {platform::kFoldersAreDropped ? kUndoScript : std::string_view("saveconv --restore")});
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

bool SayWhetherItFits(const std::string& folder, uint64_t needed) {
  const std::optional<uint64_t> free = platform::FreeSpace(folder);
  if (!free || *free >= needed) return true;
  Say(TextId::kCheckDiskFull, {std::to_string(needed - *free)});
  return false;
}

int ReportEnd(Report& report, int exitCode) {
  AppendToRecord(report.recordPath, RecordEndNow(exitCode, report.interrupted), RecordFlush::kYes);
  // The record has its end: an interrupt from here on may end the process.
  platform::StopCatchingInterrupts();
  if (report.interrupted) Say(TextId::kInterrupted);
  if (exitCode == 0 && !report.restore) Say(TextId::kConversionDone);
  if (report.console) {
    if (report.restore && !report.backupName.empty()) {
      Say(TextId::kRestoreReplaced, {report.backupName});
      ReportUndoHint(report, report.backupName);
    } else if (!report.backupName.empty() && !report.restore) {
      SayCount(TextId::kSummaryConverted, report.converted);
      SayCount(TextId::kSummaryAlreadyCurrent, report.current);
      SayCount(TextId::kSummaryLeftAsIs, report.leftAsIs.size());
      for (const std::string& name : report.leftAsIs) Say(TextId::kSummaryName, {name});
      if (report.notReached > 0) SayCount(TextId::kSummaryNotReached, report.notReached);
      if (!report.originals.empty()) {
        Say(TextId::kOriginals, {Joined(report.originals)});
        if (report.interrupted) SayHowToUndo();
      }
    }
  }
  // The system ends a closed console's process within seconds: no wait.
  if (!platform::InterruptIsUrgent()) WaitAtTheEnd();
  return exitCode;
}
