#include "driver/run.h"

#include <exception>
#include <string>

#include "driver/backup.h"
#include "driver/game_folder.h"
#include "driver/plan.h"
#include "driver/record_file.h"
#include "driver/report.h"
#include "driver/voice.h"
#include "model/save_state.h"
#include "platform/platform.h"

namespace {

FileOutcome::Done DoneOfRefusal(LoadRefusal refusal) {
  switch (refusal) {
    case LoadRefusal::kNotASave:
      return FileOutcome::Done::kNotASave;
    case LoadRefusal::kNewer:
      return FileOutcome::Done::kNewer;
    default:
      return FileOutcome::Done::kUnreadable;
  }
}

// One file's load and write. An exception of either is the conversion error,
// its cause kept.
FileOutcome Convert(const Plan& plan, const std::string& name) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string path = plan.PathOf(name);
  LoadReport load;
  try {
    if (!LoadSave(path, load)) {
      outcome.done = DoneOfRefusal(load.refusal);
    } else if (const ContainerWrite write = WriteSave(path);
               write.refusal != platform::Refusal::kNone) {
      outcome.done = FileOutcome::Done::kSkipped;
      outcome.refusal = write.refusal;
    } else {
      outcome.done = load.version == kSaveVersion ? FileOutcome::Done::kRewritten
                                                  : FileOutcome::Done::kConverted;
      outcome.sizeAfter = write.size;
    }
  } catch (const std::exception&) {
    outcome.done = FileOutcome::Done::kError;
    outcome.failure = CurrentFailure();
  }
  outcome.version = load.version;
  outcome.sizeBefore = load.fileSize;
  return outcome;
}

}  // namespace

int RunConversion(const Options& options) {
  Report report = StartReport();
  const std::string gameFolder = GameFolder(options.path);

  // One run at a time: a second one would back up what the first has
  // already converted.
  platform::FolderLock lock;
  if (!lock.Acquire(gameFolder)) {
    Say(TextId::kAnotherRun);
    return ReportEnd(report, 1);
  }

  RemoveLeftovers(gameFolder);

  const Plan plan = MakePlan(gameFolder);
  if (plan.names.empty()) {
    SayOnConsole(TextId::kNothingToConvert, {plan.gameFolder});
    SayOnConsole(platform::kDefaultFolderIsTheTools ? TextId::kNothingToConvertHintTool
                                                    : TextId::kNothingToConvertHintFolder);
    return ReportEnd(report, 0);
  }
  if (!plan.backupNumber) {
    Say(TextId::kBackupNumbersExhausted);
    return ReportEnd(report, 1);
  }

  // Every file is copied before the first one is changed.
  const BackupOutcome backup = BackUpReported(report, plan, RecordOpeningNow(plan.gameFolder));
  if (!backup.complete) return ReportEnd(report, 1);

  for (size_t i = 0; i < plan.names.size(); ++i) {
    ReportConverting(report, plan.names[i]);
    const FileOutcome outcome = Convert(plan, plan.names[i]);
    ReportFile(report, outcome);
    if (outcome.done == FileOutcome::Done::kError) {
      for (size_t j = i + 1; j < plan.names.size(); ++j) {
        FileOutcome notReached;
        notReached.name = plan.names[j];
        ReportFile(report, notReached);
      }
      return ReportEnd(report, 1);
    }
  }
  return ReportEnd(report, 0);
}
