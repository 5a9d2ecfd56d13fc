#include "driver/report.h"

#include <exception>
#include <iostream>

#include "driver/line.h"
#include "driver/record_file.h"
#include "driver/run_record.h"
#include "platform/messages.h"

void WaitForEnter() {
  try {
    std::string line;
    std::getline(std::cin, line);
  } catch (const std::exception&) {
  }
}

Report StartReport() {
  Report report;
  report.console = platform::IsConsole();
  return report;
}

void ReportBackupStart(Report& report, const std::string& backupName, size_t files) {
  if (!report.console) return;
  Line after;
  after << messages::kBackingUpMiddle << uint64_t{files} << messages::kBackingUpAfter;
  platform::WriteStatusLine(messages::kBackingUpBefore, backupName, after.Text());
}

void ReportBackup(Report& report, const std::string& backupName, const BackupOutcome& outcome) {
  report.recordPath = outcome.record;
  if (outcome.complete) {
    report.backupName = backupName;
    return;
  }
  if (outcome.failedName) {
    platform::WriteStatusLine(messages::kBackupCopyFailedBefore, *outcome.failedName,
                              messages::kBackupCopyFailedAfter);
  } else {
    platform::WriteStatusLine(messages::kBackupFolderNotCreated);
  }
  if (report.console && outcome.failure) PrintFailure(*outcome.failure);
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

void ReportConverting(Report&, const std::string& name) {
  platform::WriteStatusLine({}, name, messages::kConverting);
}

namespace {

const messages::Text& SkippedLine(platform::Refusal refusal) {
  switch (refusal) {
    case platform::Refusal::kReadOnly:
      return messages::kSkippedReadOnly;
    case platform::Refusal::kOwner:
      return messages::kSkippedOwner;
    case platform::Refusal::kAccessList:
      return messages::kSkippedAccessList;
    default:
      return messages::kSkippedOther;
  }
}

}  // namespace

void ReportFile(Report& report, const FileOutcome& outcome) {
  using Done = FileOutcome::Done;
  AppendToRecord(report.recordPath, RecordLineOf(outcome), false);
  switch (outcome.done) {
    case Done::kConverted:
      ++report.converted;
      return;
    case Done::kRewritten:
      ++report.current;
      return;
    case Done::kSkipped:
      if (report.console) platform::WriteStatusLine(SkippedLine(outcome.refusal));
      break;
    case Done::kError:
      platform::WriteStatusLine(messages::kConversionError);
      if (report.console && outcome.failure) PrintFailure(*outcome.failure);
      break;
    case Done::kNotASave:
    case Done::kNewer:
    case Done::kUnreadable:
    case Done::kNotReached:
      break;
  }
  report.leftAsIs.push_back(outcome.name);
}

namespace {

void PrintCount(const messages::Text& text, uint64_t count) {
  Line after;
  after << count << messages::kSummaryCount;
  platform::WriteStatusLine(text, {}, after.Text());
}

}  // namespace

int ReportEnd(Report& report, int exitCode) {
  AppendToRecord(report.recordPath, RecordEndLine(exitCode), true);
  if (exitCode == 0 && !report.restore) platform::WriteStatusLine(messages::kConversionDone);
  if (report.console) {
    if (report.restore && !report.backupName.empty()) {
      platform::WriteStatusLine(messages::kRestoreReplacedBefore, report.backupName,
                                messages::kRestoreReplacedAfter);
    } else if (!report.backupName.empty()) {
      PrintCount(messages::kSummaryConverted, report.converted);
      PrintCount(messages::kSummaryAlreadyCurrent, report.current);
      PrintCount(messages::kSummaryLeftAsIs, report.leftAsIs.size());
      for (const std::string& name : report.leftAsIs) {
        platform::WriteStatusLine(messages::kSummaryNameIndent, name);
      }
      platform::WriteStatusLine(messages::kOriginalsBefore, report.backupName,
                                messages::kOriginalsAfter);
    }
    // Dropped before the request appears, so that an Enter pressed once it
    // is on the screen always counts.
    platform::DiscardTypedInput();
    platform::WriteStatusLine(messages::kPressEnter);
  }
  WaitForEnter();
  return exitCode;
}
