/*
 * Checks which backup a restore draws its files from, both when it chooses by itself and when the
 * user names one. Folder rows describe backup folders, and Make turns them into real ones, with
 * the record written by the same functions the driver uses. ChooseOriginals then has to pick, for
 * each save, the run that last changed it, while ChooseGivenBackup has to accept or refuse a
 * single folder and work out its game folder. A copy's content is its own file name, so its
 * expected CRC can be computed without reading it.
 */
#include "driver/restore_source.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_record.h"
#include "platform/platform.h"
#include "storage/crc32.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The states a backup folder can be found in. The record is absent, complete, from a restore,
// marked incomplete, cut short, unreadable or empty, or the folder is not a folder at all.
enum class Made {
  kNoRecord,
  kRun,
  kRestore,
  kIncomplete,
  kCutBeforeBackup,
  kPlainFile,
  // Named like the record, but nothing that reads as one.
  kRecordIsFolder,
  // Used only in rows under the same platform condition as the branch in Make; without that branch
  // Make would go on and write an ordinary record.
  kRecordIsFifo,
  // A power cut took the bytes of the record saying incomplete, not its name.
  kRecordEmpty,
};

// How a run's record ends.
enum class Ends {
  kAsBefore,    // no copy lines: a record from before records vouched for copies
  kFinished,    // copy lines and the end line
  kUnfinished,  // copy lines, and no end line: the run was killed
};

struct Folder {
  std::string name;
  Made made;
  // In seconds, added to the current time, so -100 is older than 0. Rows use it to set the age of
  // a run apart from the number in its folder's name.
  int64_t time = 0;  // the record's start time, from now
  // Each file's line (name, what was done; "-": no line) and its copy, which
  // holds the name; "gone": a converted save whose copy is missing.
  std::vector<std::pair<std::string, std::string>> files = {{"a.sav", "converted"},
                                                            {"b.ini", "not a save"}};
  // By default there are no copy lines and no end line. Rows about killed runs must therefore ask
  // for kUnfinished, which has the copy lines but lacks the end.
  Ends ends = Ends::kAsBefore;
};

uint32_t CrcOf(const std::string& text) {
  return Crc32(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Builds one folder as its row describes. The record is put together in the order a run writes it:
// opening, backup line, copy lines, file lines, end line. The copies are written even when the
// record is then left out or emptied, so what decides is the record and not a lack of files.
void Make(const TempFolder& game, const Folder& folder) {
  const std::string path = game / folder.name;
  if (folder.made == Made::kPlainFile) {
    std::ofstream(path) << "x";
    return;
  }
  std::filesystem::create_directory(path);
  const std::string recordPath = platform::JoinPath(path, kRecordName);
  if (folder.made == Made::kRecordIsFolder) {
    std::filesystem::create_directory(recordPath);
    return;
  }
#ifndef _WIN32
  if (folder.made == Made::kRecordIsFifo) {
    // A failed assertion returns from Make only; the calling test carries on and is marked as
    // failed.
    ASSERT_EQ(mkfifo(recordPath.c_str(), 0644), 0);
    return;
  }
#endif
  std::string record = RecordOpening(
      {"1.0.0", std::time(nullptr) + folder.time, 9 * 3600,
       folder.made == Made::kRestore ? std::optional<std::string>("Backup01") : std::nullopt,
       game.path.string()});
  // Without its backup line the record still gets its file lines, such as a.sav converted. Only
  // the absent line can then disqualify the folder.
  if (folder.made != Made::kCutBeforeBackup) {
    record += RecordBackupLine(
        2, folder.made != Made::kIncomplete ? BackupState::kComplete : BackupState::kIncomplete);
  }
  if (folder.ends != Ends::kAsBefore) {
    // A file marked "-" or "gone" gets its copy line too. For a killed run that line is what tells
    // of a save that has no file line.
    for (const auto& [name, done] : folder.files) record += RecordCopyLine(name, CrcOf(name));
  }
  for (const auto& [name, done] : folder.files) {
    const std::vector<std::string> crc = {CopyCrcField(CrcOf(name))};
    // The two marks act on opposite halves. "-" leaves out the line but writes the copy; "gone"
    // writes a line saying converted but leaves out the copy.
    if (done != "-") record += RecordFileLine(name, 20, done == "gone" ? "converted" : done, crc);
    if (done != "gone") std::ofstream(platform::JoinPath(path, name), std::ios::binary) << name;
  }
  if (folder.ends == Ends::kFinished) record += RecordEndLine(0, std::time(nullptr), 0);
  // The folder and its copies are already on disk here, so a backup without a record is still one
  // with files in it.
  if (folder.made == Made::kNoRecord) return;
  // The record is still created below, with no bytes in it, which differs from having no record at
  // all.
  if (folder.made == Made::kRecordEmpty) record.clear();
  std::ofstream(recordPath, std::ios::binary) << record;
}

std::vector<std::string> Names(const std::vector<CopyToPutBack>& copies) {
  std::vector<std::string> names;
  // A missing copy gets a question mark, so a.sav without its file is listed as "a.sav?".
  for (const CopyToPutBack& copy : copies) names.push_back(copy.name + (copy.missing ? "?" : ""));
  return names;
}

// Each save from the newest run that changed it; a killed run changed the
// saves that no longer equal its copies.
TEST(ChooseOriginals, EachSaveFromTheNewestRunThatChangedIt) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::vector<Folder> folders;
    // Names joined by a comma and a space when saves come from more than one folder; nothing when
    // no backup is to be found.
    std::optional<std::string> chosen;  // the folders drawn from
    // Each copy's name ("?" when missing) and the folder it comes from.
    std::vector<std::string> copies = {"a.sav Backup01"};
    // The saves in the game folder now, and what they hold.
    Files saves = {};
  };
  // In the row with one killed run, a.sav has a line saying converted. b.sav has none but now
  // holds v41 instead of its copy's bytes, and d.sav is gone from the game folder, so all three
  // are put back. c.sav still equals its copy and is left out. In the next row the end line is
  // there, so b.sav is not taken although its bytes differ.
  const Case cases[] = {
      {"no backup folder", {}, std::nullopt, {}},
      {"by time rather than number",
       {{"Backup01", Made::kRun, 100}, {"Backup02", Made::kRun, 50}},
       "Backup01"},
      {"an incomplete one is passed over",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kIncomplete, 0}},
       "Backup01"},
      {"a record cut before its backup line is no complete one",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kCutBeforeBackup, 0}},
       "Backup01"},
      {"only incomplete ones", {{"Backup01", Made::kIncomplete, 0}}, std::nullopt, {}},
      {"a record a power cut left empty is no complete one",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kRecordEmpty, 0}},
       "Backup01"},
      {"a restore's own backup is passed over",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kRestore, 0, {{"a.sav", "restored"}}}},
       "Backup01"},
      {"a record that cannot be read vouches for nothing",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kRecordIsFolder}},
       "Backup01"},
#ifndef _WIN32
      {"nor does a FIFO named like the record",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kRecordIsFifo}},
       "Backup01"},
#endif
      {"a run that changed nothing is passed over",
       {{"Backup01", Made::kRun, -100},
        {"Backup02", Made::kRun, 0, {{"a.sav", "already version 41"}, {"b.ini", "not a save"}}}},
       "Backup01"},
      {"a save rewritten to other bytes comes from the run that rewrote it",
       {{"Backup01", Made::kRun, -100}, {"Backup02", Made::kRun, 0, {{"a.sav", "rewritten"}}}},
       "Backup02",
       {"a.sav Backup02"}},
      {"a folder without a record is passed over",
       {{"Backup01", Made::kRun, -1000}, {"Backup02", Made::kNoRecord}},
       "Backup01"},
      {"one whose copies are all gone is passed over",
       {{"Backup01", Made::kRun, -1000}, {"Backup02", Made::kRun, 0, {{"a.sav", "gone"}}}},
       "Backup01"},
      {"converted and rewritten saves, in a run's order, a missing copy named last",
       {{"Backup01", Made::kRun, 0,
         Files{{"z.sav", "converted"},
               {"c.ini", "rewritten"},
               {"y.sav", "gone"},
               {"d.sav", "skipped read-only"}}}},
       "Backup01",
       {"c.ini Backup01", "z.sav Backup01", "y.sav? Backup01"}},
      {"a plain file is no backup folder",
       {{"Backup01", Made::kPlainFile}, {"Backup02", Made::kRun, -1000}},
       "Backup02",
       {"a.sav Backup02"}},
      {"equal times: the higher number",
       {{"Backup01", Made::kRun, 0}, {"Backup03", Made::kRun, 0}},
       "Backup03",
       {"a.sav Backup03"}},
      {"names past the numbers are not looked at",
       {{"Backup100", Made::kRun, 1000},
        {"Backup1", Made::kRun, 1000},
        {"Backup07", Made::kRun, 0}},
       "Backup07",
       {"a.sav Backup07"}},
      {"a stopped run run again: each save from the run that converted it",
       {{"Backup01", Made::kRun, -100,
         Files{{"a.sav", "converted"}, {"b.sav", "conversion error"}, {"c.sav", "not reached"}},
         Ends::kFinished},
        {"Backup02", Made::kRun, 0, Files{{"a.sav", "already version 41"}, {"c.sav", "converted"}},
         Ends::kFinished}},
       "Backup01, Backup02",
       {"a.sav Backup01", "c.sav Backup02"}},
      {"a killed run changed each save that no longer equals its copy",
       {{"Backup01", Made::kRun, 0,
         Files{{"a.sav", "converted"}, {"b.sav", "-"}, {"c.sav", "-"}, {"d.sav", "-"}},
         Ends::kUnfinished}},
       "Backup01",
       {"a.sav Backup01", "b.sav Backup01", "d.sav Backup01"},
       {{"a.sav", "v41"}, {"b.sav", "v41"}, {"c.sav", "c.sav"}}},
      {"a finished run changed only what its lines say",
       {{"Backup01", Made::kRun, 0, Files{{"a.sav", "converted"}, {"b.sav", "-"}},
         Ends::kFinished}},
       "Backup01",
       {"a.sav Backup01"},
       {{"a.sav", "v41"}, {"b.sav", "v41"}}},
      {"a killed run, run again: the killed run's converted saves from its folder",
       {{"Backup01", Made::kRun, -100, Files{{"a.sav", "converted"}, {"b.sav", "-"}},
         Ends::kUnfinished},
        {"Backup02", Made::kRun, 0,
         Files{{"a.sav", "already version 41"},
               {"b.sav", "already version 41"},
               {"c.sav", "converted"}},
         Ends::kFinished}},
       "Backup01, Backup02",
       {"a.sav Backup01", "b.sav Backup01", "c.sav Backup02"},
       {{"a.sav", "v41"}, {"b.sav", "v41"}, {"c.sav", "v41"}}},
  };
  for (const Case& c : cases) {
    TempFolder game;
    for (const Folder& folder : c.folders) Make(game, folder);
    // Saves in the game folder matter for runs without an end line, where the choice compares them
    // with the copies. Rows that leave them out have an empty game folder apart from the backups.
    for (const auto& [name, bytes] : c.saves) {
      std::ofstream(game / name, std::ios::binary) << bytes;
    }
    const RestoreChoice choice = ChooseOriginals(game.path.string());
    if (!c.chosen) {
      EXPECT_FALSE(choice.source) << c.what;
      // kNoBackup is expected even when folders exist but none is complete, as in the row with
      // only an incomplete one.
      EXPECT_EQ(choice.why, NoRestore::kNoBackup) << c.what;
      continue;
    }
    ASSERT_TRUE(choice.source) << c.what;
    EXPECT_EQ(choice.source->name, *c.chosen) << c.what;
    EXPECT_EQ(choice.source->gameFolder, game.path.string()) << c.what;
    std::vector<std::string> copies;
    for (const CopyToPutBack& copy : choice.copies) {
      // The folder is part of the compared text because two copies in one choice may come from
      // different runs, as a.sav from Backup01 and c.sav from Backup02.
      copies.push_back(copy.name + (copy.missing ? "? " : " ") + copy.backupName);
      EXPECT_EQ(copy.folder, game / copy.backupName) << c.what;
    }
    EXPECT_EQ(copies, c.copies) << c.what;
  }
}

TEST(ChooseGivenBackup, ANameInTheGameFolderOrAPathWhoseParentIsTheGameFolder) {
  TempFolder game;
  // Stays empty and serves as the default folder for rows given as paths, so that a lookup in the
  // default folder instead of beside the path would find nothing.
  TempFolder elsewhere;
  Make(game, {"Backup02", Made::kRun, 0});
  Make(game, {"Backup03", Made::kIncomplete, 0});
  Make(game, {"Backup04", Made::kNoRecord});
  // Holds the same files as Backup04 and has no record either, yet it is refused as missing:
  // without a record, only a backup's name makes a folder count as one.
  Make(game, {"Save", Made::kNoRecord});
  Make(game, {"Backup06", Made::kPlainFile});
  // Complete, but its one line says not a save, so the refusal is kNothingToPutBack rather than
  // kIncomplete.
  Make(game, {"Backup07", Made::kRun, 0, {{"b.ini", "not a save"}}});
  // Passed over when the restore chooses by itself, but accepted when named. Of its two files only
  // a.sav, marked restored, goes back; b.ini, marked kept, does not.
  Make(game, {"Backup08", Made::kRestore, 0, {{"a.sav", "restored"}, {"b.ini", "kept"}}});
  Make(game, {"Kept", Made::kRun, 0});
  // Named, a record that cannot be read vouches for nothing either: no
  // killed backup's partial copies go back.
  Make(game, {"Backup09", Made::kRecordIsFolder});
#ifndef _WIN32
  Make(game, {"Backup10", Made::kRecordIsFifo});
#endif
  Make(game, {"Backup11", Made::kRecordEmpty});
  const std::string sep(1, platform::kPathSeparator);
  const std::string gameFolder = game.path.string() + sep;
  // Where the system ignores case, so does the name.
  const std::optional<NoRestore> otherCase =
      platform::kNamesIgnoreCase ? std::nullopt : std::optional(NoRestore::kMissing);
  struct Case {
    std::string given;
    // Nothing means that the folder is accepted and its copies are compared.
    std::optional<NoRestore> refused;
    // The folder's name without its path or closing separator, expected on refusals too. Where
    // case is ignored it is the name on disk, so backup02 comes back as Backup02.
    std::string asked;
    std::vector<std::string> copies = {"a.sav"};
  };
  const Case cases[] = {
      {"Backup02", std::nullopt, "Backup02"},
      {game / "Backup02", std::nullopt, "Backup02"},
      {game / "Backup02" + sep, std::nullopt, "Backup02"},
      {"backup02", otherCase, platform::kNamesIgnoreCase ? "Backup02" : "backup02"},
      {game / "Backup04", std::nullopt, "Backup04", {"b.ini", "a.sav"}},  // every save it holds
      {"Backup08", std::nullopt, "Backup08"},
      {game / "Kept", std::nullopt, "Kept"},  // a folder with a record, named as it likes
      {"Backup05", NoRestore::kMissing, "Backup05"},
      {game / "Backup05", NoRestore::kMissing, "Backup05"},
      {"Backup06", NoRestore::kMissing, "Backup06"},
      {"Save", NoRestore::kMissing, "Save"},
      {"Backup03", NoRestore::kIncomplete, "Backup03"},
      {game / "Backup03", NoRestore::kIncomplete, "Backup03"},
      {"Backup07", NoRestore::kNothingToPutBack, "Backup07"},
      {"Backup09", NoRestore::kIncomplete, "Backup09"},
#ifndef _WIN32
      {"Backup10", NoRestore::kIncomplete, "Backup10"},
#endif
      {"Backup11", NoRestore::kIncomplete, "Backup11"},
  };
  for (const Case& c : cases) {
    // A bare name is looked for in the default game folder, a path beside
    // itself wherever the default is.
    const bool bare = c.given.find(platform::kPathSeparator) == std::string::npos;
    const std::string defaultFolder = bare ? game.path.string() : elsewhere.path.string();
    const RestoreChoice choice = ChooseGivenBackup(defaultFolder, c.given);
    EXPECT_EQ(choice.asked, c.asked) << c.given;
    if (c.refused) {
      EXPECT_FALSE(choice.source) << c.given;
      // kMissing covers a name with nothing behind it, a plain file and a folder that is no
      // backup. kIncomplete covers a record that is marked so, empty or unreadable.
      EXPECT_EQ(choice.why, *c.refused) << c.given;
      continue;
    }
    ASSERT_TRUE(choice.source) << c.given;
    EXPECT_EQ(choice.source->name, c.asked);
    // A bare name gives back the default folder just as it was passed in, while a path gives its
    // parent cut from the string, with the separator still at the end.
    EXPECT_EQ(choice.source->gameFolder, bare ? game.path.string() : gameFolder) << c.given;
    EXPECT_EQ(Names(choice.copies), c.copies) << c.given;
  }
}

}  // namespace
