#include "driver/restore_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "storage/crc32.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using State = RestoreStep::State;

uint32_t CrcOf(const std::string& text) {
  return Crc32(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One copy in Backup01 and the save it would replace, as a row arranges them.
struct Row {
  const char* what;
  std::optional<std::string> copy;     // its bytes; nothing: the folder lacks it
  std::optional<std::string> save;     // the save now; nothing: not there
  std::optional<std::string> record;   // the copy's bytes the record vouches for
  std::optional<std::string> written;  // what the run wrote in the save's place
  State state;
  bool changedSinceRun = false;
  bool readOnly = false;
};

TEST(PlanRestore, EachCopyLookedAtAndEachSaveAskedBeforeAnythingChanges) {
  const Row rows[] = {
      {"the converted save goes back", "original", "converted", "original", "converted",
       State::kPutBack},
      {"a save gone since goes back", "original", std::nullopt, "original", "converted",
       State::kPutBack},
      {"already as its copy", "original", "original", "original", "converted", State::kAlready},
      {"the game saved into it since", "original", "played", "original", "converted",
       State::kPutBack, true},
      {"a killed run wrote no line: nothing to tell it by", "original", "played", "original",
       std::nullopt, State::kPutBack},
      {"a copy whose bytes are not its record's", "damaged", "converted", "original", "converted",
       State::kCopyChanged},
      {"a copy the folder lacks", std::nullopt, "converted", "original", "converted",
       State::kCopyMissing},
      {"a save that cannot be replaced", "original", "converted", "original", "converted",
       State::kTargetRefused, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempFolder game;
    const std::string backup = game / "Backup01";
    fs::create_directory(backup);
    if (row.copy) Write(platform::JoinPath(backup, "a.sav"), *row.copy);
    if (row.save) Write(game / "a.sav", *row.save);
    if (row.readOnly)
      fs::permissions(game / "a.sav", fs::perms::owner_read | fs::perms::group_read);
    CopyToPutBack copy;
    copy.name = "a.sav";
    copy.folder = backup;
    copy.backupName = "Backup01";
    if (row.record) copy.crc = CrcOf(*row.record);
    if (row.written) copy.writtenCrc = CrcOf(*row.written);
    copy.missing = !row.copy;

    const RestorePlan plan = PlanRestore({game.path.string(), "Backup01"}, {copy}, {"a.sav"});
    ASSERT_EQ(plan.steps.size(), 1u);
    const RestoreStep& step = plan.steps[0];
    EXPECT_EQ(step.state, row.state);
    EXPECT_EQ(step.changedSinceRun, row.changedSinceRun);
    EXPECT_EQ(step.backupName, "Backup01");
    const bool stops = row.state != State::kPutBack && row.state != State::kAlready;
    EXPECT_EQ(plan.stop, stops ? std::optional<size_t>(0) : std::nullopt);
    EXPECT_EQ(plan.NothingToDo(), row.state == State::kAlready);
    EXPECT_TRUE(plan.left.empty());
  }
}

// A save the restore does not put back stays, told as left; where the
// system ignores case, a save named in another case is the one put back.
TEST(PlanRestore, SavesItDoesNotPutBackAreLeft) {
  TempFolder game;
  const std::string backup = game / "Backup01";
  fs::create_directory(backup);
  Write(platform::JoinPath(backup, "a.sav"), "original");
  CopyToPutBack copy;
  copy.name = "a.sav";
  copy.folder = backup;
  copy.backupName = "Backup01";
  const RestorePlan plan =
      PlanRestore({game.path.string(), "Backup01"}, {copy}, {"A.SAV", "b.sav", "set.ini"});
  const std::vector<std::string> left = platform::kNamesIgnoreCase
                                            ? std::vector<std::string>{"b.sav", "set.ini"}
                                            : std::vector<std::string>{"A.SAV", "b.sav", "set.ini"};
  EXPECT_EQ(plan.left, left);
}

// What the disk must hold: a copy of each save replaced, and the largest
// file put back beside the one it replaces.
TEST(PlanRestore, NeedsTheCopiesAndTheLargestNewFile) {
  TempFolder game;
  const std::string backup = game / "Backup01";
  fs::create_directory(backup);
  std::vector<CopyToPutBack> copies;
  for (const auto& [name, original, now] :
       {std::tuple{"a.sav", std::string(100, 'a'), std::string(10, 'x')},
        std::tuple{"b.sav", std::string(300, 'b'), std::string(20, 'y')},
        std::tuple{"c.sav", std::string(50, 'c'), std::string(50, 'c')}}) {
    Write(platform::JoinPath(backup, name), original);
    Write(game / name, now);
    CopyToPutBack& copy = copies.emplace_back();
    copy.name = name;
    copy.folder = backup;
    copy.backupName = "Backup01";
  }
  const RestorePlan plan = PlanRestore({game.path.string(), "Backup01"}, copies, {});
  const RestoreNeeds needs = NeedsOf(plan);
  EXPECT_EQ(needs.copies, 30u);  // c.sav is already in place
  EXPECT_EQ(needs.largest, 300u);
}

}  // namespace
