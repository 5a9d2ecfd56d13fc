#include "driver/restore_source.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "driver/backup_name.h"
#include "driver/file_list.h"
#include "driver/plan.h"
#include "driver/record_file.h"
#include "driver/run_record.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }

std::string RecordPath(const std::string& folder) {
  return platform::JoinPath(folder, kRecordName);
}

// A backup folder's record: nothing when it has none; a record that cannot
// be read, or is larger than any the tool writes, says nothing (and so never
// vouches for its folder).
std::optional<RecordSummary> ReadRecord(const std::string& folder) {
  const std::string path = RecordPath(folder);
  if (!platform::PathExists(path)) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = platform::ReadWholeFile(path, kLargestRecord);
  } catch (const platform::FileError&) {
  }
  // Not nullopt: that means no record at all, for which CopiesOf takes every save in the folder.
  if (!bytes) return RecordSummary{};
  return ParseRecord({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

namespace words = record_words;

// The CRC-32 of each save of the game folder as it is now, by its record
// field, each read once when first asked for; nothing for a save that is
// not there or cannot be read.
class SavesNow {
 public:
  explicit SavesNow(const std::string& gameFolder) : gameFolder_(gameFolder) {
    for (const std::string& name : ListSaveFiles(gameFolder)) names_.push_back(name);
  }

  std::optional<uint32_t> Crc(const std::string& field) {
    const auto cached = crcs_.find(field);
    if (cached != crcs_.end()) return cached->second;
    std::optional<uint32_t> crc;
    const auto found = std::ranges::find_if(names_, [&](const std::string& name) {
      return platform::SameFileName(RecordField(name), field);
    });
    if (found != names_.end()) crc = FileCrc(platform::JoinPath(gameFolder_, *found));
    crcs_.emplace(field, crc);
    return crc;
  }

  // Where a save comes in the order a run lists them; names no longer in
  // the game folder after all of them.
  size_t Order(const std::string& name) const {
    return static_cast<size_t>(std::ranges::find(names_, name) - names_.begin());
  }

 private:
  std::string gameFolder_;
  std::vector<std::string> names_;
  std::map<std::string, std::optional<uint32_t>> crcs_;
};

// What a record's run (or restore) changed, by field: a run's converted and
// rewritten saves, and for a run that did not finish every save that no
// longer equals its vouched copy; a restore's restored ones (those it made a
// copy of).
std::vector<RecordedFile> ChangedBy(const RecordSummary& record, SavesNow& now) {
  std::vector<RecordedFile> changed;
  for (const RecordedFile& file : record.files) {
    const bool did = record.restore
                         ? file.done == words::kRestored && file.copyCrc
                         : file.done == words::kConverted || file.done == words::kRewritten;
    if (did) changed.push_back(file);
  }
  if (record.restore || !record.vouches || record.finished) return changed;
  for (const RecordedCopy& copy : record.copies) {
    if (std::ranges::any_of(changed, [&](const RecordedFile& file) {
          return platform::SameFileName(file.field, copy.field);
        })) {
      continue;
    }
    if (now.Crc(copy.field) != copy.crc) {
      RecordedFile& file = changed.emplace_back();
      file.field = copy.field;
      file.copyCrc = copy.crc;
    }
  }
  return changed;
}

// The copies in folder of what a record says was changed; without a record,
// every save the folder holds. A copy the record names but the folder lacks
// is missing.
std::vector<CopyToPutBack> CopiesOf(const std::string& folder, const std::string& backupName,
                                    const std::optional<RecordSummary>& record, SavesNow& now) {
  std::vector<CopyToPutBack> copies;
  const std::vector<std::string> held = ListSaveFiles(folder);
  if (!record) {
    for (const std::string& name : held) {
      CopyToPutBack& copy = copies.emplace_back();
      copy.name = name;
      copy.folder = folder;
      copy.backupName = backupName;
    }
    return copies;
  }
  for (const RecordedFile& file : ChangedBy(*record, now)) {
    // Matched as the record shows names, so that no field is read back.
    const auto found = std::ranges::find_if(held, [&](const std::string& name) {
      return platform::SameFileName(RecordField(name), file.field);
    });
    const bool missing = found == held.end();
    copies.push_back({missing ? file.field : *found, folder, backupName, file.copyCrc, file.version,
                      file.writtenCrc, missing});
  }
  return copies;
}

bool HoldsSomething(const std::vector<CopyToPutBack>& copies) {
  return std::ranges::any_of(copies, [](const CopyToPutBack& copy) { return !copy.missing; });
}

// Where a name's pattern comes in a run's listing.
size_t PatternRank(const std::string& name) {
  constexpr std::string_view kPatterns[] = {"ini", "sav", "pxsave"};
  size_t rank = 0;
  while (rank < std::size(kPatterns) && !platform::HasExtension(name, kPatterns[rank])) ++rank;
  return rank;
}

// In the order a run lists the saves (those no longer in the game folder by
// their pattern, then name), the missing copies last.
void SortForARun(std::vector<CopyToPutBack>& copies, const SavesNow& now) {
  std::ranges::stable_sort(copies, {}, [&](const CopyToPutBack& copy) {
    return std::tuple(copy.missing, now.Order(copy.name), PatternRank(copy.name), copy.name);
  });
}

}  // namespace

RestoreChoice ChooseOriginals(const std::string& gameFolder) {
  struct Run {
    int32_t number;
    int64_t time;
    std::string folder;
    RecordSummary record;
  };
  std::vector<Run> runs;
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    std::string folder = platform::JoinPath(gameFolder, BackupFolderName(number));
    if (platform::KindOfPath(folder) != platform::Kind::kFolder) continue;
    std::optional<RecordSummary> record = ReadRecord(folder);
    if (!record || record->restore || !record->backupComplete) continue;
    runs.push_back(
        {number, record->startTime.value_or(INT64_MIN), std::move(folder), std::move(*record)});
  }
  std::ranges::sort(runs, std::greater{},
                    [](const Run& run) { return std::pair(run.time, run.number); });

  RestoreChoice choice;
  SavesNow now(gameFolder);
  std::vector<int32_t> numbers;
  for (const Run& run : runs) {
    std::vector<CopyToPutBack> copies =
        CopiesOf(run.folder, BackupFolderName(run.number), run.record, now);
    // A folder whose copies are all gone has been cleared out by hand.
    if (!HoldsSomething(copies)) continue;
    for (CopyToPutBack& copy : copies) {
      const bool taken = std::ranges::any_of(choice.copies, [&](const CopyToPutBack& chosen) {
        return platform::SameFileName(RecordField(chosen.name), RecordField(copy.name));
      });
      if (taken) continue;
      if (!copy.missing && std::ranges::find(numbers, run.number) == numbers.end()) {
        numbers.push_back(run.number);
      }
      choice.copies.push_back(std::move(copy));
    }
  }
  if (!HoldsSomething(choice.copies)) {
    choice.copies.clear();
    return choice;
  }
  SortForARun(choice.copies, now);
  std::ranges::sort(numbers);
  for (const int32_t number : numbers) choice.drawnFrom.push_back(BackupFolderName(number));
  choice.source = RestoreSource{gameFolder, JoinedNames(choice.drawnFrom)};
  return choice;
}

std::vector<std::string> FoldersOfOriginals(const std::string& gameFolder) {
  const RestoreChoice choice = ChooseOriginals(gameFolder);
  std::vector<std::string> folders;
  for (const std::string& folder : choice.drawnFrom) {
    const bool holdsOne = std::ranges::any_of(choice.copies, [&](const CopyToPutBack& copy) {
      return copy.backupName == folder && !copy.missing &&
             FileCrc(platform::JoinPath(gameFolder, copy.name)) != copy.crc;
    });
    if (holdsOne) folders.push_back(folder);
  }
  return folders;
}

namespace {

// The given path without separators at its end, and where its last part
// starts.
std::pair<std::string, size_t> SplitGiven(const std::string& given) {
  // "saves/Backup03/" becomes "saves/Backup03" with 6, where "Backup03" starts; a bare "Backup03"
  // gives 0. A lone "/" is kept, and its last part is empty.
  std::string path = given;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  size_t separator = path.size();
  while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
  return {path, separator};
}

}  // namespace

std::string GameFolderOfBackup(const std::string& defaultGameFolder, const std::string& given) {
  const auto [path, separator] = SplitGiven(given);
  // The separator stays at the end, so "/Backup03" gives "/" and not an empty path.
  return separator == 0 ? defaultGameFolder : path.substr(0, separator);
}

// RunConversion refuses a folder that gets a name here, so accepting more names also narrows what
// can be converted.
std::optional<std::string> BackupFolderNameOf(const std::string& path) {
  if (platform::KindOfPath(path) != platform::Kind::kFolder) return std::nullopt;
  const auto [trimmed, separator] = SplitGiven(path);
  const std::string name = trimmed.substr(separator);
  if (const std::optional<int32_t> number = BackupNumberOfName(name)) {
    // Rebuilt from the number, so that "backup03", where case is ignored, is reported as
    // "Backup03".
    return BackupFolderName(*number);
  }
  if (platform::PathExists(RecordPath(path))) return name;
  return std::nullopt;
}

RestoreChoice ChooseGivenBackup(const std::string& defaultGameFolder, const std::string& given) {
  const auto [path, separator] = SplitGiven(given);
  const std::string name = path.substr(separator);
  const std::string gameFolder = GameFolderOfBackup(defaultGameFolder, given);

  RestoreChoice choice;
  choice.asked = name.empty() ? given : name;
  const std::string folder = platform::JoinPath(gameFolder, name);
  const std::optional<std::string> backupName = BackupFolderNameOf(folder);
  if (!backupName) {
    choice.why = NoRestore::kMissing;
    return choice;
  }
  choice.asked = *backupName;
  const std::optional<RecordSummary> record = ReadRecord(folder);
  if (record && !record->backupComplete) {
    choice.why = NoRestore::kIncomplete;
    return choice;
  }
  SavesNow now(gameFolder);
  choice.copies = CopiesOf(folder, *backupName, record, now);
  if (!HoldsSomething(choice.copies)) {
    choice.copies.clear();
    choice.why = NoRestore::kNothingToPutBack;
    return choice;
  }
  SortForARun(choice.copies, now);
  choice.drawnFrom = {*backupName};
  choice.source = RestoreSource{gameFolder, *backupName};
  return choice;
}
