#include "driver/check.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/folder_lock.h"
#include "driver/game_folder.h"
#include "driver/plan.h"
#include "driver/report.h"
#include "driver/run.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

using Verdict = FileForecast::Verdict;

TextId RefusalText(LoadRefusal refusal) {
  switch (refusal) {
    case LoadRefusal::kNotASave:
      return TextId::kNotASave;
    // The newer-version message spans lines; here it keeps to one.
    case LoadRefusal::kNewer:
      return TextId::kCheckNewer;
    default:
      return TextId::kLoadFailed;
  }
}

std::string WhatARunDoes(const FileForecast& file) {
  switch (file.verdict) {
    case Verdict::kNotReached:
    case Verdict::kBackupFails:
      return Spoken(TextId::kCheckNotReached);
    case Verdict::kConvert:
      return Spoken(TextId::kCheckConvert);
    case Verdict::kUnchanged:
      return Spoken(TextId::kCheckUnchanged);
    case Verdict::kRewrite:
      return Spoken(TextId::kCheckRewritten);
    case Verdict::kRefused:
      return Spoken(TextId::kCheckLeftAsIs, {Spoken(RefusalText(file.judgement.refusal))});
    case Verdict::kSkipped:
      return Spoken(TextId::kCheckReadOnly);
    case Verdict::kError:
      return Spoken(TextId::kCheckRunEndsHere, {Spoken(TextId::kConversionError)});
  }
  return {};
}

void SayForecast(const FileForecast& file) {
  if (file.verdict == Verdict::kBackupFails) {
    Say(TextId::kBackupCopyFailed, {file.name});
    return;
  }
  // The decoder's own line comes before the file's, as in a run.
  if (file.invalidClassId) Say(TextId::kInvalidClassId, {std::to_string(*file.invalidClassId)});
  std::string what;
  if (file.judgement.version) {
    what = Spoken(TextId::kCheckVersion, {std::to_string(*file.judgement.version)});
  }
  what += WhatARunDoes(file);
  Say(TextId::kCheckFile, {file.name, what});
}

uint64_t SizeOf(const std::string& path) {
  try {
    return platform::FileReader(path).size();
  } catch (const platform::FileError&) {
    return 0;
  }
}

// What a run needs free on the disk: a copy of every file, and room for the
// largest new file beside the one it replaces.
uint64_t NeededBy(const Plan& plan, const Forecast& forecast) {
  uint64_t copies = 0;
  uint64_t largest = 0;
  for (const std::string& name : plan.names) copies += SizeOf(plan.PathOf(name));
  for (const FileForecast& file : forecast.files) {
    if (file.verdict == Verdict::kConvert || file.verdict == Verdict::kRewrite) {
      largest = std::max(largest, file.judgement.imageSize);
    }
  }
  return copies + largest;
}

}  // namespace

int RunCheck(const Options& options) {
  const std::string gameFolder = GameFolder(options.path);
  if (RefuseBackupFolder(StartReport(), gameFolder)) return 2;
  if (!GameFolderCouldBeLocked(gameFolder)) return 1;
  const Plan plan = MakePlan(gameFolder);
  const Forecast forecast = ForecastRun(plan, SayForecast);
  const bool backsUp =
      forecast.end == Forecast::End::kComplete || forecast.end == Forecast::End::kEndsAtFile;
  if (backsUp && !SayWhetherItFits(plan.gameFolder, NeededBy(plan, forecast))) return 1;
  switch (forecast.end) {
    case Forecast::End::kComplete:
      Say(TextId::kCheckWouldComplete);
      return 0;
    case Forecast::End::kNumbersExhausted:
      ReportNumbersExhausted(StartReport());
      return 1;
    case Forecast::End::kFolderNotMade:
      Say(TextId::kBackupFolderNotCreated);
      return 1;
    case Forecast::End::kEndsAtFile:
      Say(TextId::kCheckWouldEnd, {plan.names[forecast.endsAt]});
      return 1;
  }
  return 1;
}
