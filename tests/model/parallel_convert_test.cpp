// Saves converted side by side, each on its own thread with its own
// document, loaded version and object pool, come out as one thread makes
// them, and as the streaming write writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "legacy/object_pool.h"
#include "model/judge.h"
#include "model/save_state.h"
#include "storage/container.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tools/samples/samples.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file of the set, with what converting it must give where the sample
// builder can say: its version and the image of the upgraded document.
struct Sample {
  std::string name;
  Bytes bytes;
  std::optional<uint32_t> version;
  std::optional<Bytes> image;
  bool unchanged = false;
};

samples::Size Legacy() {
  samples::Size size = samples::Scaled(4);
  size.objects = 12;
  size.actions = 255;
  return size;
}

Sample FromDocument(const std::string& name, const samples::Document& doc, uint32_t version,
                    bool compressed = true) {
  const Bytes payload = samples::EncodePayload(doc, version);
  return {name, samples::EncodeFile(payload, compressed), version,
          FileFromPayload(samples::EncodePayload(samples::Upgraded(doc, version), 41))};
}

// Every version in three seeds (the third stored where a version can be),
// saves heavy with legacy objects, one that a rewrite gives back as it is,
// one that is no save and one cut short.
std::vector<Sample> Samples() {
  std::vector<Sample> set;
  for (uint32_t seed : {1u, 2u, 3u}) {
    const samples::Document doc = samples::MakeDocument(seed);
    for (uint32_t v = 0; v <= 41; ++v) {
      set.push_back(FromDocument("v" + std::to_string(v) + "_s" + std::to_string(seed) + ".sav",
                                 doc, v, seed != 3));
    }
  }
  const samples::Document legacy = samples::MakeDocument(5, Legacy());
  for (uint32_t v : {14u, 28u, 31u, 33u, 40u}) {
    set.push_back(FromDocument("legacy_v" + std::to_string(v) + ".sav", legacy, v));
  }
  Sample current = FromDocument("current.sav", samples::MakeDocument(1), 20);
  current.bytes = *current.image;
  current.version = 41;
  current.unchanged = true;
  set.push_back(current);
  const std::string text = "[a]\nb=1\n\n\n\n";
  set.push_back({"settings.ini", Bytes(text.begin(), text.end()), std::nullopt, std::nullopt});
  Bytes cut = samples::EncodePayload(legacy, 36);
  cut.resize(cut.size() / 2);
  set.push_back({"cut.sav", cut, 36, std::nullopt});
  return set;
}

// What ConvertInMemory made of a file, or what it threw.
struct Outcome {
  ConvertedSave converted;
  std::string thrown;
};

Outcome Convert(const std::string& path) {
  Outcome outcome;
  try {
    ConvertInMemory(path, outcome.converted);
  } catch (const std::exception& error) {
    outcome.thrown = error.what();
  }
  return outcome;
}

void ExpectSame(const Outcome& actual, const Outcome& expected, const std::string& what) {
  const LoadReport& a = actual.converted.load;
  const LoadReport& e = expected.converted.load;
  EXPECT_EQ(a.loaded, e.loaded) << what;
  EXPECT_EQ(a.fileSize, e.fileSize) << what;
  EXPECT_EQ(a.version, e.version) << what;
  EXPECT_EQ(a.refusal, e.refusal) << what;
  EXPECT_TRUE(actual.converted.image == expected.converted.image) << what;
  EXPECT_EQ(actual.converted.unchanged, expected.converted.unchanged) << what;
  EXPECT_EQ(actual.thrown, expected.thrown) << what;
}

TEST(ParallelConvert, ThreadsGiveWhatOneThreadGivesAndWhatAWriteWrites) {
  const std::vector<Sample> set = Samples();
  TempFolder temp;
  std::vector<std::string> paths;
  for (const Sample& sample : set) {
    paths.push_back(temp / sample.name);
    WriteFile(paths.back(), sample.bytes);
  }

  // One thread, this one: what the sample builder says, and what the
  // streaming write puts on disk.
  std::vector<Outcome> alone;
  for (const std::string& path : paths) {
    alone.push_back(Convert(path));
    // Converted or stopped, a save leaves nothing of its document.
    EXPECT_EQ(object_pool::LiveObjects(), 0u) << path;
    EXPECT_TRUE(saveState.variableStores.empty() && saveState.events.empty()) << path;
  }
  ReleaseDocumentRoom();
  EXPECT_EQ(object_pool::Slabs(), 0u);
  fs::create_directory(temp.path / "written");
  for (size_t i = 0; i < set.size(); ++i) {
    const Sample& sample = set[i];
    const Outcome& outcome = alone[i];
    const ConvertedSave& converted = outcome.converted;
    EXPECT_EQ(converted.load.fileSize, sample.bytes.size()) << sample.name;
    EXPECT_EQ(converted.load.version, sample.version) << sample.name;
    EXPECT_EQ(outcome.thrown.empty(), sample.name != "cut.sav") << sample.name;
    EXPECT_EQ(converted.load.loaded, sample.image.has_value()) << sample.name;
    EXPECT_TRUE(converted.image == sample.image) << sample.name;
    EXPECT_EQ(converted.unchanged, sample.unchanged) << sample.name;
    if (!converted.image) continue;
    const fs::path copy = temp.path / "written" / sample.name;
    WriteFile(copy, sample.bytes);
    ASSERT_TRUE(LoadSave(copy.string())) << sample.name;
    const ContainerWrite write = WriteSave(copy.string());
    EXPECT_EQ(write.size, converted.image->size()) << sample.name;
    EXPECT_TRUE(ReadFile(copy) == *converted.image) << sample.name;
  }
  ResetSaveState();

  // Four threads at once, each a share of the files, a different share
  // each round, the rounds not waiting for one another.
  constexpr size_t kThreads = 4;
  constexpr size_t kRounds = 3;
  std::vector<std::vector<Outcome>> rounds(kRounds, std::vector<Outcome>(paths.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const ThreadDocument document;
      for (size_t round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < paths.size(); ++i) {
          if ((i + round) % kThreads == t) rounds[round][i] = Convert(paths[i]);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      ExpectSame(rounds[round][i], alone[i], set[i].name + ", round " + std::to_string(round));
    }
  }
}

}  // namespace
