#include "driver/run.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/backup.h"
#include "driver/folder_lock.h"
#include "driver/game_folder.h"
#include "driver/outcome_words.h"
#include "driver/plan.h"
#include "driver/record_file.h"
#include "driver/report.h"
#include "driver/restore_source.h"
#include "driver/run_record.h"
#include "driver/voice.h"
#include "driver/workers.h"
#include "model/judge.h"
#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"

namespace {

// The folders that hold the saves a run has replaced, each once, in the
// order it first wrote there: flushed together at the end, one wait for the
// disk a folder instead of one a save.
using FoldersWritten = std::vector<std::string>;

// What a write of a loaded save did: the refusal that left it as it was, or
// the file written, whose folder is then among those to flush.
void Written(FileOutcome& outcome, const LoadReport& load, const ContainerWrite& write,
             FoldersWritten& folders) {
  if (write.refusal != platform::Refusal::kNone) {
    outcome.done = FileOutcome::Done::kSkipped;
    outcome.refusal = write.refusal;
    return;
  }
  outcome.done =
      load.version == kSaveVersion ? FileOutcome::Done::kRewritten : FileOutcome::Done::kConverted;
  outcome.sizeAfter = write.size;
  outcome.writtenCrc = write.crc;
  if (std::ranges::find(folders, write.folder) == folders.end()) folders.push_back(write.folder);
}

// One file's load and write. An exception of either is the conversion error,
// its cause kept. A save that cannot be read (after its backup could) is an
// error of the run, not a file the loader refuses.
FileOutcome Convert(const Plan& plan, const std::string& name, FoldersWritten& folders) {
  FileOutcome outcome;
  outcome.name = name;
  const std::string path = plan.PathOf(name);
  LoadReport load;
  try {
    if (!LoadSave(path, load)) {
      outcome.done = WordsOf(load.refusal).done;
      outcome.loadRefusal = load.refusal;
    } else if (load.version == kSaveVersion) {
      // Its image once, in memory: not written at all when it is the file's
      // own bytes, else written as it is.
      const std::vector<uint8_t> image = EncodeImage();
      if (FileHolds(path, image)) {
        outcome.done = FileOutcome::Done::kUnchanged;
      } else {
        Written(outcome, load, WriteImage(path, image), folders);
      }
    } else {
      Written(outcome, load, WriteSave(path), folders);
    }
  } catch (const platform::Abandoned&) {
    outcome.done = FileOutcome::Done::kNotReached;
  } catch (const std::exception&) {
    outcome.done = FileOutcome::Done::kError;
    outcome.failure = CurrentFailure();
  }
  outcome.version = load.version;
  outcome.sizeBefore = load.fileSize;
  return outcome;
}

// A save a worker converted in memory, written now in the run's order with
// the same outcome, lines and record a conversion on this thread gives.
FileOutcome Commit(const Plan& plan, const std::string& name, ConvertedAhead converted,
                   FoldersWritten& folders) {
  FileOutcome outcome;
  outcome.name = name;
  const LoadReport& load = converted.save.load;
  outcome.version = load.version;
  outcome.sizeBefore = load.fileSize;
  if (converted.failure) {
    outcome.done = FileOutcome::Done::kError;
    outcome.failure = std::move(converted.failure);
    return outcome;
  }
  if (!load.loaded) {
    outcome.done = WordsOf(load.refusal).done;
    outcome.loadRefusal = load.refusal;
    return outcome;
  }
  if (load.version == kSaveVersion && converted.save.unchanged) {
    outcome.done = FileOutcome::Done::kUnchanged;
    return outcome;
  }
  try {
    Written(outcome, load, WriteImage(plan.PathOf(name), *converted.save.image), folders);
  } catch (const platform::Abandoned&) {
    outcome.done = FileOutcome::Done::kNotReached;
  } catch (const std::exception&) {
    outcome.done = FileOutcome::Done::kError;
    outcome.failure = CurrentFailure();
  }
  return outcome;
}

}  // namespace

bool RefuseBackupFolder(const Report& report, const std::string& gameFolder) {
  const std::optional<std::string> name = BackupFolderNameOf(gameFolder);
  if (!name) return false;
  Say(TextId::kGivenBackupFolder, {*name});
  ReportUndoHint(report, gameFolder, *name);
  return true;
}

int RunConversion(const Options& options) {
  Report report = StartReport(options);
  // An old game under Program Files keeps its saves where the system
  // redirects its writes: those are the saves it plays.
  const std::string installed = GameFolder(options.path);
  const std::string gameFolder = VirtualizedGameFolder(installed);
  if (gameFolder != installed) SayOnConsole(TextId::kVirtualStoreFolder, {gameFolder});
  report.gameFolder = gameFolder;
  // Converted, the originals a backup keeps would be gone; nothing is
  // touched, not even the lock.
  if (RefuseBackupFolder(report, gameFolder)) return ReportEnd(report, 2);

  // One run at a time: a second one would back up what the first has
  // already converted.
  platform::FolderLock lock;
  if (!LockGameFolder(lock, gameFolder)) return ReportEnd(report, 1);

  RemoveLeftovers(gameFolder);

  const Plan plan = MakePlan(gameFolder);
  if (plan.names.empty()) {
    SayOnConsole(TextId::kNothingToConvert, {plan.gameFolder});
    SayOnConsole(options.path                         ? TextId::kNothingToConvertHintGiven
                 : platform::kDefaultFolderIsTheTools ? TextId::kNothingToConvertHintTool
                                                      : TextId::kNothingToConvertHintFolder);
    report.nothingListed = true;
    return ReportEnd(report, 0);
  }
  if (!plan.backupNumber) {
    SayNumbersExhausted();
    return ReportEnd(report, 1);
  }

  // From here an interrupt ends the run between two files, never inside one.
  platform::CatchInterrupts();
  // Every file is copied before the first one is changed.
  const BackupOutcome backup = BackUpReported(report, plan, RecordOpeningNow(plan.gameFolder));
  if (!backup.complete) return ReportEnd(report, 1);

  // One save at a time streams through memory; several are converted side
  // by side and written here in order.
  const uint32_t workers = WorkersFor(plan);
  std::optional<ConversionsAhead> ahead;
  if (workers > 1) ahead.emplace(plan, workers);
  FoldersWritten folders;
  int exitCode = 0;
  for (size_t i = 0; i < plan.names.size() && exitCode == 0; ++i) {
    bool interrupted = platform::InterruptRequested();
    FileOutcome outcome;
    if (interrupted) {
      outcome.name = plan.names[i];
    } else {
      SayConverting(plan.names[i]);
      if (ahead) {
        outcome = Commit(plan, plan.names[i], ahead->Take(i), folders);
        ahead->Done(i);
      } else {
        outcome = Convert(plan, plan.names[i], folders);
      }
      // Abandoned in hand: the system ends the process within seconds.
      interrupted = outcome.done == FileOutcome::Done::kNotReached;
    }
    if (interrupted) report.interrupted = true;
    outcome.copyCrc = backup.copyCrcs[i];
    ReportFile(report, outcome);
    if (interrupted || outcome.EndsTheRun()) {
      // No save after it is replaced, whatever a worker has made of it.
      if (ahead) ahead->Stop();
      for (size_t j = i + 1; j < plan.names.size(); ++j) {
        FileOutcome notReached;
        notReached.name = plan.names[j];
        notReached.copyCrc = backup.copyCrcs[j];
        ReportFile(report, notReached);
      }
      exitCode = 1;
    }
  }
  // Every new name lasts before the end line says the run is over; a folder
  // that will not take its flush leaves its saves converted, and says so.
  for (const std::string& folder : folders) {
    try {
      platform::FlushFolder(folder);
    } catch (const platform::FileError&) {
      ReportFolderNotFlushed(report, CurrentFailure());
      exitCode = 1;
    }
  }
  // Copies of saves that are all still in place would only take room.
  if (report.converted == 0 && report.rewritten == 0 && RemoveCopies(plan)) {
    report.copiesKept = false;
    AppendToRecord(report.recordPath, RecordCopiesRemovedLine(), RecordFlush::kNo);
  }
  if (report.console) report.originals = FoldersOfOriginals(plan.gameFolder);
  return ReportEnd(report, exitCode);
}
