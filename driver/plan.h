#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/backup_name.h"
#include "model/judge.h"
#include "platform/platform.h"

// What a run will do in a game folder, worked out without changing anything.
// The run carries it out, --check prints it, a restore follows it.
struct Plan {
  std::string gameFolder;          // ends with the separator
  std::vector<std::string> names;  // the saves listed, in the order a run takes them
  // The first backup number with nothing at its path; none when 1 to 99 are
  // all taken (a plain file named like a backup folder takes its number).
  std::optional<int32_t> backupNumber;
  bool backupFolderCanBeMade = false;  // this user may add an entry to the game folder

  std::string PathOf(const std::string& name) const;
  // "BackupNN", and its path in the game folder; only for a plan that found
  // a free number (std::logic_error otherwise, never "Backup00").
  std::string BackupName() const;
  std::string BackupFolder() const;
};

Plan MakePlan(const std::string& gameFolder);

// What a run would do with one listed file, found as the run would find it.
struct FileForecast {
  enum class Verdict {
    kBackupFails,  // it cannot be copied (not a regular file, unreadable): the run ends there
    kConvert,
    kUnchanged,  // version 41, rewritten to the same bytes
    kRewrite,    // version 41, rewritten to other bytes
    kRefused,    // the loader's message (judgement.refusal); left as it is
    kSkipped,    // it cannot be replaced (refusal)
    kError,      // the conversion error: the run ends there
    kNotReached,
  };
  std::string name;
  Verdict verdict = Verdict::kNotReached;
  SaveJudgement judgement;
  platform::Refusal refusal = platform::Refusal::kNone;
  std::optional<uint32_t> invalidClassId;  // kError: the ClassID that named no class
};

struct Forecast {
  enum class End { kComplete, kNumbersExhausted, kFolderNotMade, kEndsAtFile };
  std::vector<FileForecast> files;
  End end = End::kComplete;
  size_t endsAt = 0;  // kEndsAtFile: the file the run ends at
};

// Every file judged in memory (read, decoded, encoded) as the run's backup,
// load and write would meet it, in the run's order, each handed to judged
// once known: the lines the decoders print come just before it.
Forecast ForecastRun(const Plan& plan, const std::function<void(const FileForecast&)>& judged);
