#include "driver/check.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/folder_lock.h"
#include "driver/game_folder.h"
#include "driver/outcome_words.h"
#include "driver/plan.h"
#include "driver/report.h"
#include "driver/run.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

using Verdict = FileForecast::Verdict;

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
      return Spoken(TextId::kCheckLeftAsIs, {Spoken(WordsOf(file.judgement.refusal).check)});
    case Verdict::kSkipped:
      // Pipes keep the one fixed verdict; a console is told which refusal.
      return Spoken(ForReader(TextId::kCheckReadOnly, WordsOf(file.refusal).check));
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
  std::string what;
  if (file.judgement.version) {
    what = Spoken(TextId::kCheckVersion, {std::to_string(*file.judgement.version)});
  }
  what += WhatARunDoes(file);
  Say(TextId::kCheckFile, {file.name, what});
  // The decoder's detail under its file's line, as a run prints it under
  // the file's name.
  if (file.invalidClassId) Say(TextId::kInvalidClassId, {std::to_string(*file.invalidClassId)});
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
  // An old game under Program Files keeps its saves where the system
  // redirects its writes: those are the saves it plays.
  const std::string installed = GameFolder(options.path);
  const std::string gameFolder = VirtualizedGameFolder(installed);
  if (gameFolder != installed) SayOnConsole(TextId::kVirtualStoreFolder, {gameFolder});
  if (RefuseBackupFolder(StartReport(options), gameFolder)) return 2;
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
      SayNumbersExhausted();
      return 1;
    case Forecast::End::kFolderNotMade:
      SayFixed(TextId::kBackupFolderNotCreated, TextId::kBackupFolderNotCreatedConsole);
      return 1;
    case Forecast::End::kEndsAtFile:
      Say(TextId::kCheckWouldEnd, {plan.names[forecast.endsAt]});
      return 1;
  }
  return 1;
}
