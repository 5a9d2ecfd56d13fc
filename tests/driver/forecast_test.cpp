/*
 * Checks what ForecastRun predicts for a folder before anything in it is converted. The helpers
 * build saves from generated samples, and Converted passes one through the real load and encode so
 * that a file already in its final form can be laid down. The first test sets one file for each of
 * six verdicts and compares the callback's order, the verdicts and the place where the run ends.
 * The second puts the obstacle in the backup stage.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/plan.h"
#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"
#include "tests/support/temp_folder.h"
#include "tools/samples/samples.h"

namespace {

namespace fs = std::filesystem;
using Verdict = FileForecast::Verdict;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next step reads it.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> SaveOf(uint32_t version) {
  return samples::EncodeFile(samples::EncodePayload(samples::MakeDocument(7), version));
}

// The bytes a run writes for a file: what a second run finds unchanged.
std::vector<uint8_t> Converted(const std::string& path) {
  // EncodeSave takes no argument: it encodes what LoadSave left behind, so the load has to come
  // first.
  EXPECT_TRUE(LoadSave(path));
  return FileFromPayload(EncodeSave());
}

// Every file judged as the run would meet it, in the run's order; a
// conversion error ends the run there and later files are not reached.
TEST(ForecastRun, EachFilesVerdictAndWhereTheRunEnds) {
  TempFolder game;
  const std::string settings = "[Settings]\r\nVolume=80\r\n";
  std::ofstream(game / "a.ini", std::ios::binary) << settings;
  Write(game / "b.sav", SaveOf(20));
  Write(game / "c.sav", SaveOf(20));
  // Converted reads the version 20 file before Write's body opens the same path and truncates it.
  Write(game / "c.sav", Converted(game / "c.sav"));
  Write(game / "d.sav", SaveOf(20));
  // Permissions change only after the write, which would itself fail on a read-only file.
  fs::permissions(game / "d.sav", fs::perms::owner_read | fs::perms::group_read);
  std::vector<uint8_t> damaged = SaveOf(20);
  // Keeping two thirds leaves the start of the save in place but cuts its data short, so the error
  // appears on decoding.
  damaged.resize(damaged.size() * 2 / 3);
  Write(game / "e.sav", damaged);
  Write(game / "f.sav", SaveOf(20));

  const Plan plan = MakePlan(game.path.string());
  std::vector<std::string> told;
  const Forecast forecast =
      ForecastRun(plan, [&](const FileForecast& file) { told.push_back(file.name); });
  const std::vector<std::string> names = {"a.ini", "b.sav", "c.sav", "d.sav", "e.sav", "f.sav"};
  EXPECT_EQ(told, names);
  ASSERT_EQ(forecast.files.size(), names.size());
  const Verdict verdicts[] = {Verdict::kRefused, Verdict::kConvert, Verdict::kUnchanged,
                              Verdict::kSkipped, Verdict::kError,   Verdict::kNotReached};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(forecast.files[i].verdict, verdicts[i]) << names[i];
  }
  EXPECT_EQ(forecast.files[0].judgement.refusal, LoadRefusal::kNotASave);
  EXPECT_EQ(forecast.files[3].refusal, platform::Refusal::kReadOnly);
  EXPECT_EQ(forecast.files[5].judgement.version, 20u);  // looked at, not decoded
  EXPECT_GT(forecast.files[1].judgement.imageSize, 0u);
  EXPECT_EQ(forecast.end, Forecast::End::kEndsAtFile);
  // Index 4 is e.sav. The refused a.ini and the skipped d.sav come earlier and do not end the run.
  EXPECT_EQ(forecast.endsAt, 4u);
}

// A file the backup cannot copy ends the run before any is converted.
TEST(ForecastRun, AFileTheBackupCannotCopyEndsItFirst) {
  TempFolder game;
  Write(game / "a.sav", SaveOf(20));
  fs::create_directory(game.path / "b.sav");
  const Forecast forecast = ForecastRun(MakePlan(game.path.string()), [](const FileForecast&) {});
  ASSERT_EQ(forecast.files.size(), 2u);
  // a.sav could be converted, yet it is not reached, because the backup of the whole plan comes
  // before the first conversion.
  EXPECT_EQ(forecast.files[0].verdict, Verdict::kNotReached);
  EXPECT_EQ(forecast.files[1].verdict, Verdict::kBackupFails);
  EXPECT_EQ(forecast.end, Forecast::End::kEndsAtFile);
  EXPECT_EQ(forecast.endsAt, 1u);
}

}  // namespace
