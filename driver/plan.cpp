#include "driver/plan.h"

#include <exception>
#include <stdexcept>

#include "driver/failure.h"
#include "driver/file_list.h"

std::string Plan::PathOf(const std::string& name) const {
  return platform::JoinPath(gameFolder, name);
}

std::string Plan::BackupName() const {
  // Asked only of a plan that found a free number.
  if (!backupNumber) throw std::logic_error("no free backup number");
  return BackupFolderName(*backupNumber);
}

std::string Plan::BackupFolder() const { return PathOf(BackupName()); }

Plan MakePlan(const std::string& gameFolder) {
  Plan plan;
  plan.gameFolder = platform::JoinPath(gameFolder, "");
  plan.names = ListSaveFiles(plan.gameFolder);
  // The first free number is taken, not the one after the highest.
  for (int32_t number = 1; number <= kLastBackupNumber && !plan.backupNumber; ++number) {
    if (!platform::PathExists(plan.PathOf(BackupFolderName(number)))) plan.backupNumber = number;
  }
  plan.backupFolderCanBeMade = platform::CanCreateIn(plan.gameFolder);
  return plan;
}

namespace {

using Verdict = FileForecast::Verdict;

// Whether a file can be read, as the backup's copy reads it: one too large
// to load is still copied.
bool Readable(const std::string& path) {
  try {
    platform::ReadWholeFile(path);
    return true;
  } catch (const platform::FileError&) {
    return false;
  }
}

// Only the version a file holds, for one the run does not reach.
SaveJudgement VersionOnly(const std::string& path) {
  try {
    return JudgeSave(path, Judge::kVersionOnly);
  } catch (const std::exception&) {
    return {};
  }
}

// The load and the write of a run that reaches the file.
void JudgeAsARun(const std::string& path, FileForecast& file) {
  try {
    file.judgement = JudgeSave(path, Judge::kAsARun);
  } catch (const std::exception&) {
    file.verdict = Verdict::kError;
    file.invalidClassId = CurrentFailure().classId;
    file.judgement = VersionOnly(path);
    return;
  }
  const SaveJudgement& judgement = file.judgement;
  if (judgement.refusal != LoadRefusal::kNone) {
    file.verdict = Verdict::kRefused;
  } else if ((file.refusal = platform::CheckReplacement(path)) != platform::Refusal::kNone) {
    file.verdict = Verdict::kSkipped;
  } else if (judgement.current) {
    file.verdict = judgement.unchanged ? Verdict::kUnchanged : Verdict::kRewrite;
  } else {
    file.verdict = Verdict::kConvert;
  }
}

}  // namespace

Forecast ForecastRun(const Plan& plan, const std::function<void(const FileForecast&)>& judged) {
  Forecast forecast;
  // Nothing to convert needs no backup folder.
  if (plan.names.empty()) return forecast;
  if (!plan.backupNumber) {
    forecast.end = Forecast::End::kNumbersExhausted;
  } else if (!plan.backupFolderCanBeMade) {
    forecast.end = Forecast::End::kFolderNotMade;
  }
  bool reached = forecast.end == Forecast::End::kComplete;

  // The backup copies every file before the first is converted: a file that
  // cannot be read ends the run there, with nothing converted.
  for (size_t i = 0; i < plan.names.size() && reached; ++i) {
    if (!Readable(plan.PathOf(plan.names[i]))) {
      forecast.end = Forecast::End::kEndsAtFile;
      forecast.endsAt = i;
      reached = false;
    }
  }
  for (size_t i = 0; i < plan.names.size(); ++i) {
    FileForecast& file = forecast.files.emplace_back();
    file.name = plan.names[i];
    const std::string path = plan.PathOf(file.name);
    if (forecast.end == Forecast::End::kEndsAtFile && i == forecast.endsAt && !reached) {
      file.verdict = Verdict::kBackupFails;
    } else if (!reached) {
      file.judgement = VersionOnly(path);
    } else {
      JudgeAsARun(path, file);
      if (file.verdict == Verdict::kError) {
        forecast.end = Forecast::End::kEndsAtFile;
        forecast.endsAt = i;
        reached = false;
      }
    }
    judged(file);
  }
  return forecast;
}
