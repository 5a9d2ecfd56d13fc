#include "driver/check.h"

#include "driver/game_folder.h"
#include "driver/line.h"
#include "driver/plan.h"
#include "platform/messages.h"
#include "platform/platform.h"

namespace {

using Verdict = FileForecast::Verdict;

void PrintForecast(const FileForecast& file) {
  if (file.verdict == Verdict::kBackupFails) {
    platform::WriteStatusLine(messages::kBackupCopyFailedBefore, file.name,
                              messages::kBackupCopyFailedAfter);
    return;
  }
  Line line;
  line << messages::kCheckAfterName;
  if (file.judgement.version) {
    line << messages::kCheckVersion << uint64_t{*file.judgement.version}
         << messages::kCheckVersionEnd;
  }
  switch (file.verdict) {
    case Verdict::kNotReached:
    case Verdict::kBackupFails:
      line << messages::kCheckNotReached;
      break;
    case Verdict::kConvert:
      line << messages::kCheckConvert;
      break;
    case Verdict::kUnchanged:
      line << messages::kCheckUnchanged;
      break;
    case Verdict::kRewrite:
      line << messages::kCheckRewritten;
      break;
    case Verdict::kRefused:
      // The newer-version message spans lines; here it keeps to one.
      if (file.judgement.refusal == &messages::kNewerVersion) {
        line << messages::kCheckNewer;
      } else {
        line << *file.judgement.refusal;
      }
      line << messages::kCheckLeftAsIs;
      break;
    case Verdict::kSkipped:
      line << messages::kCheckReadOnly;
      break;
    case Verdict::kError:
      line << messages::kConversionError << messages::kCheckRunEndsHere;
      break;
  }
  platform::WriteStatusLine({}, file.name, line.Text());
}

}  // namespace

int RunCheck(const Options& options) {
  const Plan plan = MakePlan(GameFolder(options.path));
  const Forecast forecast = ForecastRun(plan, PrintForecast);
  switch (forecast.end) {
    case Forecast::End::kComplete:
      platform::WriteStatusLine(messages::kCheckWouldComplete);
      return 0;
    case Forecast::End::kNumbersExhausted:
      platform::WriteStatusLine(messages::kBackupNumbersExhausted);
      return 1;
    case Forecast::End::kFolderNotMade:
      platform::WriteStatusLine(messages::kBackupFolderNotCreated);
      return 1;
    case Forecast::End::kEndsAtFile:
      platform::WriteStatusLine(messages::kCheckWouldEndBefore, plan.names[forecast.endsAt],
                                messages::kCheckWouldEndAfter);
      return 1;
  }
  return 1;
}
