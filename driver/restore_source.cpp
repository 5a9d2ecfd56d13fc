/*
 * Finds the backup folder to restore from and works out which of its copies go back.
 * ChooseNewestBackup goes through the numbered folders and keeps the latest that qualifies, while
 * ChooseGivenBackup takes the one asked for and gives a reason when it will not do. Both read the
 * folder's record first and pass it to CopiesOf, which turns it into the list of copies.
 */
#include "driver/restore_source.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "driver/file_list.h"
#include "driver/plan.h"
#include "driver/run_record.h"
#include "platform/platform.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where case is ignored, only A to Z are folded; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (!platform::kNamesIgnoreCase) return a == b;
  return std::ranges::equal(a, b, {}, LowerAscii, LowerAscii);
}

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

// What a record says to put back: a run's converted and rewritten saves,
// a restore's restored ones (those it made a copy of); without a record,
// every save the folder holds. In the order a run lists them.
std::vector<CopyToPutBack> CopiesOf(const std::string& folder,
                                    const std::optional<RecordSummary>& record) {
  std::vector<CopyToPutBack> copies;
  const std::vector<std::string> held = ListSaveFiles(folder);
  if (!record) {
    for (const std::string& name : held) copies.push_back({name, std::nullopt, std::nullopt});
    return copies;
  }
  std::vector<CopyToPutBack> missing;
  for (const RecordedFile& file : record->files) {
    // A restored file without copyCrc replaced no save, so that restore's folder has no copy of
    // it.
    const bool changed = record->restore ? file.done == "restored" && file.copyCrc
                                         : file.done == "converted" || file.done == "rewritten";
    if (!changed) continue;
    // Matched as the record shows names, so that no field is read back.
    const auto found = std::ranges::find_if(
        held, [&](const std::string& name) { return RecordField(name) == file.field; });
    if (found == held.end()) {
      // Kept rather than dropped, so that the plan stops at a lost copy instead of restoring only
      // part of the run.
      missing.push_back({file.field, file.copyCrc, file.version, true});
    } else {
      copies.push_back({*found, file.copyCrc, file.version});
    }
  }
  // Puts the copies in the order of held, whatever the record's order. The missing ones have no
  // place in held, so they are added after the sort.
  std::ranges::sort(copies, {}, [&](const CopyToPutBack& copy) {
    return std::ranges::find(held, copy.name) - held.begin();
  });
  copies.insert(copies.end(), missing.begin(), missing.end());
  return copies;
}

bool HoldsSomething(const std::vector<CopyToPutBack>& copies) {
  return std::ranges::any_of(copies, [](const CopyToPutBack& copy) { return !copy.missing; });
}

// Rewritten saves do not count: a run that only rewrote is passed over by ChooseNewestBackup, but
// can still be asked for by name.
bool ConvertedAny(const RecordSummary& record) {
  return std::ranges::any_of(record.files,
                             [](const RecordedFile& file) { return file.done == "converted"; });
}

}  // namespace

// "Backup07" gives 7; "Backup7" fails on its length and "Backup00" on the range.
std::optional<int32_t> BackupNumberOfName(const std::string& name) {
  if (name.size() != 8 || !SameName(std::string_view(name).substr(0, 6), "Backup")) {
    return std::nullopt;
  }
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
    if (platform::KindOfPath(folder) != platform::Kind::kFolder) continue;
    const std::optional<RecordSummary> record = ReadRecord(folder);
    if (!record || record->restore || !record->backupComplete || !ConvertedAny(*record)) continue;
    // A record without a start time counts as the oldest, so it is chosen only if no dated one
    // qualifies.
    const int64_t time = record->startTime.value_or(INT64_MIN);
    // Equal times go on and replace the choice: with Backup03 and Backup05 both at 100, 100 < 100
    // is false and Backup05 wins. newest is set whenever choice.source is, so reading it here is
    // valid.
    if (choice.source && time < *newest) continue;
    std::vector<CopyToPutBack> copies = CopiesOf(folder, record);
    // Checked before choice is touched, so a newer folder that has lost its copies does not hide
    // an older one.
    if (!HoldsSomething(copies)) continue;
    choice.source = RestoreSource{gameFolder, BackupFolderName(number), folder};
    choice.copies = std::move(copies);
    newest = time;
  }
  return choice;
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
  // The last part is empty when only a separator was given; the message then shows the path as
  // typed.
  choice.asked = name.empty() ? given : name;
  const std::string folder = platform::JoinPath(gameFolder, name);
  const std::optional<std::string> backupName = BackupFolderNameOf(folder);
  if (!backupName) {
    choice.why = NoRestore::kMissing;
    return choice;
  }
  choice.asked = *backupName;
  const std::optional<RecordSummary> record = ReadRecord(folder);
  // Only a record can call a backup incomplete; a folder without one goes on with every save it
  // holds.
  if (record && !record->backupComplete) {
    choice.why = NoRestore::kIncomplete;
    return choice;
  }
  choice.copies = CopiesOf(folder, record);
  if (!HoldsSomething(choice.copies)) {
    choice.copies.clear();
    choice.why = NoRestore::kNothingToPutBack;
    return choice;
  }
  choice.source = RestoreSource{gameFolder, *backupName, folder};
  return choice;
}
