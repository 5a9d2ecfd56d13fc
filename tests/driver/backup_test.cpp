/*
 * Runs real backups in temporary folders and checks what they leave on disk. A row makes numbered
 * files, with a folder in place of one where the run has to fail, plans them with MakePlan and
 * hands the plan to BackUp. After a failure the outcome must name that folder and Backup01 must
 * hold the record alone. After a success the record's text, the returned CRCs and the names of the
 * copies are compared with values computed here.
 */
#include "driver/backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "driver/plan.h"
#include "driver/run_record.h"
#include "platform/platform.h"
#include "storage/crc32.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Adding 1000 keeps the numbers at four digits, so name order is index order: 5 gives
// save1005.sav, 290 gives save1290.sav.
std::string Name(int i) { return "save" + std::to_string(1000 + i) + ".sav"; }

std::string Bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
  // comparison.
  return {std::istreambuf_iterator<char>(file), {}};
}

// Past a batch of 128: copies from every batch and a record saying complete,
// or, for an end in a later batch, only the record saying where it ended.
TEST(BackUp, EveryFileInBatchesOrOnlyTheRecordWhenItEndsEarly) {
  struct Case {
    const char* label;
    int files;
    std::optional<int> folderAt;  // a folder named like a save at this index
  };
  const Case cases[] = {
      {"no file", 0, std::nullopt},
      {"three batches", 300, std::nullopt},
      {"ends in the first batch", 300, 5},
      {"ends in the third batch", 300, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    for (int i = 0; i < c.files; ++i) {
      if (c.folderAt == i) {
        fs::create_directory(temp.path / Name(i));
      } else {
        std::ofstream(temp.path / Name(i), std::ios::binary) << "bytes of " << i;
      }
    }
    const Plan plan = MakePlan(temp.path.string());
    // The folder named like a save counts in the plan too, so the failure has to come from BackUp
    // and not from planning.
    ASSERT_EQ(plan.names.size(), static_cast<size_t>(c.files));
    const BackupOutcome outcome = BackUp(plan, "opening\n");
    const fs::path backup = temp.path / "Backup01";
    if (c.folderAt) {
      EXPECT_FALSE(outcome.complete);
      EXPECT_EQ(outcome.failedName.value_or(""), Name(*c.folderAt));
      ASSERT_TRUE(outcome.failure);
      EXPECT_EQ(outcome.failure->kind, Failure::Kind::kNotRegularFile);
      EXPECT_EQ(SortedNames(backup), std::vector<std::string>{"saveconv-log.txt"});
      // Searching backwards from position 0 can only match at the start, so this is a prefix test;
      // what the record says after the reason is left open.
      EXPECT_EQ(Bytes(backup / "saveconv-log.txt")
                    .rfind("opening\nbackup\t" + std::to_string(c.files) + "\tincomplete\t" +
                               Name(*c.folderAt) + "\tnot a regular file",
                           0),
                0u);
      continue;
    }
    EXPECT_TRUE(outcome.complete);
    // Sealed, the record vouches for every copy by its CRC-32.
    std::string sealed = "opening\nbackup\t" + std::to_string(c.files) + "\tcomplete" +
                         std::string(platform::kLineEnd);
    for (int i = 0; i < c.files; ++i) {
      const std::string bytes = "bytes of " + std::to_string(i);
      const uint32_t crc =
          Crc32(0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      EXPECT_EQ(outcome.copyCrcs[static_cast<size_t>(i)], crc);
      sealed += RecordCopyLine(Name(i), crc);
    }
    EXPECT_EQ(Bytes(backup / "saveconv-log.txt"), sealed);
    std::vector<std::string> expected;
    for (int i = 0; i < c.files; ++i) expected.push_back(Name(i));
    expected.push_back("saveconv-log.txt");
    EXPECT_EQ(SortedNames(backup), expected);
    // Steps of 97 reach 0, 97, 194 and 291, which touches all three batches of 128.
    for (int i = 0; i < c.files; i += 97) {
      EXPECT_EQ(Bytes(backup / Name(i)), "bytes of " + std::to_string(i));
    }
  }
}

}  // namespace
