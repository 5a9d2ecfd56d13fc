#include "driver/report.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string_view>

#include "driver/backup_name.h"
#include "driver/outcome_words.h"
#include "driver/record_file.h"
#include "driver/run_record.h"
#include "driver/voice.h"
#include "platform/platform.h"

void WaitForEnter() {
  try {
    std::string line;
    // The text typed is ignored. End of input also ends the wait, because getline then returns
    // with the stream marked as failed.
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
Report StartReport(const Options& options) {
  Report report;
  report.console = CurrentVoice().console;
  report.program = options.program;
  platform::HideTypedInput();
  return report;
}

void SayNumbersExhausted() {
  Say(TextId::kBackupNumbersExhausted);
  SayOnConsole(TextId::kNumbersExhaustedAdvice);
}

namespace {

// The undo script the Windows package puts beside the tool: 元に戻す.cmd.
constexpr std::string_view kUndoScript = "\xe5\x85\x83\xe3\x81\xab\xe6\x88\xbb\xe3\x81\x99.cmd";

// A word as a POSIX shell takes it back whole.
std::string ShellQuoted(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_-./+:,@%") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command that restores from path (a backup, or the game folder for
// its newest originals), typed anywhere.
std::string RestoreCommand(const Report& report, const std::string& path) {
  std::string path_ = platform::AbsolutePath(path);
  while (path_.size() > 1 && path_.back() == platform::kPathSeparator) path_.pop_back();
  return ShellQuoted(report.program) + " --restore " + ShellQuoted(path_);
}

}  // namespace

void ReportUndoHint(const Report& report, const std::string& path, const std::string& backupName) {
  if (platform::kFoldersAreDropped) {
    SayOnConsole(TextId::kUndoHintDrop, {backupName, kUndoScript});
  } else {
    SayOnConsole(TextId::kUndoHintRun, {RestoreCommand(report, path)});
  }
}

void SayBackupStart(const std::string& backupName, size_t files) {
  if (files == 1) {
    SayOnConsole(TextId::kBackingUpOne, {backupName});
  } else {
    SayOnConsole(TextId::kBackingUp, {backupName, std::to_string(files)});
  }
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
    SayFixed(TextId::kBackupFolderNotCreated, TextId::kBackupFolderNotCreatedConsole);
  }
  if (outcome.failure) SayCause(*outcome.failure);
}

BackupOutcome BackUpReported(Report& report, const Plan& plan, const std::string& recordOpening) {
  BackupOutcome backup;
  if (!plan.backupFolderCanBeMade) {
    backup.failure.emplace().kind = Failure::Kind::kNoPermission;
  } else {
    SayBackupStart(plan.BackupName(), plan.names.size());
    backup = BackUp(plan, recordOpening);
  }
  ReportBackup(report, plan.BackupName(), backup);
  return backup;
}

void SayConverting(const std::string& name) { Say(TextId::kConverting, {name}); }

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
      return;
    case Done::kSkipped:
      SayOnConsole(WordsOf(outcome.refusal).skipped);
      break;
    case Done::kError:
      if (outcome.failure && outcome.failure->classId) {
        Say(TextId::kInvalidClassId, {std::to_string(*outcome.failure->classId)});
      }
      Say(TextId::kConversionError);
      if (outcome.failure) SayCause(*outcome.failure);
      break;
    case Done::kNotASave:
    case Done::kNewer:
    case Done::kUnreadable:
      Say(WordsOf(outcome.loadRefusal).line);
      break;
    case Done::kNotReached:
      report.notReached.push_back(outcome.name);
      return;
  }
  report.leftAsIs.push_back(outcome.name);
}

void ReportFolderNotFlushed(Report& report, const Failure& failure) {
  AppendToRecord(report.recordPath, RecordFolderNotFlushedLine(RecordCause(failure)),
                 RecordFlush::kNo);
  SayFixed(TextId::kConversionError, TextId::kFolderNotFlushedConsole);
  SayCause(failure);
}

namespace {

void SayCount(TextId text, uint64_t count) { Say(text, {std::to_string(count)}); }

// What a person at the console does to put back what a run converted.
void SayHowToUndo(const Report& report) {
  SayOnConsole(TextId::kUndoRunHint,
               {platform::kFoldersAreDropped ? std::string(kUndoScript)
                                             : RestoreCommand(report, report.gameFolder)});
}

}  // namespace

bool SayWhetherItFits(const std::string& folder, uint64_t needed) {
  const std::optional<uint64_t> free = platform::FreeSpace(folder);
  if (!free || *free >= needed) return true;
  SayOnConsole(TextId::kCheckDiskFull, {std::to_string(needed - *free)});
  return false;
}

int ReportEnd(Report& report, int exitCode) {
  AppendToRecord(report.recordPath, RecordEndNow(exitCode, report.interrupted), RecordFlush::kYes);
  // The record has its end: an interrupt from here on may end the process.
  platform::StopCatchingInterrupts();
  if (report.interrupted) SayOnConsole(TextId::kInterrupted);
  if (exitCode == 0 && !report.restore) {
    // A console is told plainly that an empty folder had nothing to convert.
    if (report.nothingListed && report.console) {
      Say(TextId::kNothingConverted);
    } else {
      Say(TextId::kConversionDone);
    }
  }
  if (report.console) {
    if (report.restore && !report.backupName.empty()) {
      Say(TextId::kRestoreReplaced, {report.backupName});
      ReportUndoHint(report, platform::JoinPath(report.gameFolder, report.backupName),
                     report.backupName);
    } else if (!report.backupName.empty() && !report.restore) {
      SayCount(TextId::kSummaryConverted, report.converted);
      SayCount(TextId::kSummaryAlreadyCurrent, report.current);
      SayCount(TextId::kSummaryLeftAsIs, report.leftAsIs.size());
      for (const std::string& name : report.leftAsIs) Say(TextId::kSummaryName, {name});
      if (!report.notReached.empty()) {
        SayCount(TextId::kSummaryNotReached, report.notReached.size());
        // The first few, which the person may look for; a long stop's rest
        // as a count.
        constexpr size_t kNamesShown = 10;
        const size_t shown = std::min(report.notReached.size(), kNamesShown);
        for (size_t i = 0; i < shown; ++i) Say(TextId::kSummaryName, {report.notReached[i]});
        if (shown < report.notReached.size()) {
          SayCount(TextId::kSummaryMore, report.notReached.size() - shown);
        }
      }
      if (!report.originals.empty()) {
        Say(TextId::kOriginals, {JoinedNames(report.originals)});
        if (report.interrupted) SayHowToUndo(report);
      }
    }
  }
  // The system ends a closed console's process within seconds: no wait.
  if (WantsEnter() && !platform::InterruptIsUrgent()) WaitAtTheEnd();
  return exitCode;
}
