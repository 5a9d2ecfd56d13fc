#include "driver/restore_source.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/plan.h"
#include "driver/run_record.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }

struct Looked {
  bool complete = false;
  std::optional<int64_t> time;
};

// Whether a backup folder holds a whole backup, and when it was made.
Looked LookAt(const std::string& folder) {
  const std::string record = platform::JoinPath(folder, kRecordName);
  if (!platform::PathExists(record)) return {true, platform::ModificationTime(folder)};
  // A record that cannot be read cannot vouch for its folder.
  const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(record);
  if (!bytes) return {};
  const RecordSummary summary =
      ParseRecord({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!summary.backupComplete) return {};
  return {true, summary.startTime ? summary.startTime : platform::ModificationTime(folder)};
}

}  // namespace

std::optional<int32_t> BackupNumberOfName(const std::string& name) {
  if (name.size() != 8 || !name.starts_with("Backup")) return std::nullopt;
  const char tens = name[6];
  const char ones = name[7];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  const int32_t number = (tens - '0') * 10 + (ones - '0');
  if (number < 1 || number > kLastBackupNumber) return std::nullopt;
  return number;
}

RestoreChoice ChooseNewestBackup(const std::string& gameFolder) {
  RestoreChoice choice;
  std::optional<int64_t> newest;
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    const std::string folder = platform::JoinPath(gameFolder, BackupFolderName(number));
    if (platform::KindOf(folder) != platform::Kind::kFolder) continue;
    const Looked looked = LookAt(folder);
    if (!looked.complete) continue;
    const int64_t time = looked.time.value_or(INT64_MIN);
    if (!choice.source || time >= *newest) {
      choice.source = RestoreSource{gameFolder, BackupFolderName(number), folder};
      newest = time;
    }
  }
  return choice;
}

namespace {

// The given path without separators at its end, and where its last part
// starts.
std::pair<std::string, size_t> SplitGiven(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  size_t separator = path.size();
  while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
  return {path, separator};
}

}  // namespace

std::string GameFolderOfBackup(const std::string& defaultGameFolder, const std::string& given) {
  const auto [path, separator] = SplitGiven(given);
  return separator == 0 ? defaultGameFolder : path.substr(0, separator);
}

RestoreChoice ChooseGivenBackup(const std::string& defaultGameFolder, const std::string& given) {
  const auto [path, separator] = SplitGiven(given);
  const std::string name = path.substr(separator);
  const std::string gameFolder = GameFolderOfBackup(defaultGameFolder, given);

  RestoreChoice choice;
  choice.asked = name.empty() ? given : name;
  const std::string folder = platform::JoinPath(gameFolder, name);
  if (!BackupNumberOfName(name) || platform::KindOf(folder) != platform::Kind::kFolder) {
    choice.why = NoRestore::kMissing;
    return choice;
  }
  if (!LookAt(folder).complete) {
    choice.why = NoRestore::kIncomplete;
    return choice;
  }
  choice.source = RestoreSource{gameFolder, name, folder};
  return choice;
}
