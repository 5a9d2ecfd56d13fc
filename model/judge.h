#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/save_state.h"

// What a run's load and write would make of a save file, found in memory
// only: the file is read, and when asked decoded and encoded as version 41,
// through the very load a run makes, but nothing is written.
struct SaveJudgement {
  std::optional<uint32_t> version;           // held by the payload's head
  LoadRefusal refusal = LoadRefusal::kNone;  // why the loader leaves it as it is
  bool current = false;                      // decoded, and of the newest version
  bool unchanged = false;                    // current, and a rewrite gives the same bytes
  uint64_t imageSize = 0;                    // decoded: the size of the file a run would write
};

enum class Judge {
  kVersionOnly,  // the payload's head, for a file a run does not reach
  kAsARun,       // LoadSave, then the encoding a write would make
};

// The version of the file at path, or what a run would make of it; kAsARun
// throws what the run's load and write throw.
SaveJudgement JudgeSave(const std::string& path, Judge how);

// Whether the file at path holds exactly image (a rewrite that would give a
// save its own bytes); false when it cannot be read.
bool FileHolds(const std::string& path, std::span<const uint8_t> image);

// What a run's load and write make of the save file at path, in memory: the
// load's report, and when it loaded, the file image a write would give
// (FileFromPayload of the version 41 payload) and whether it equals the
// file's own bytes. A worker thread (holding a ThreadDocument) converts a
// save with it, and one thread writes the images with WriteImage.
struct ConvertedSave {
  LoadReport load;
  std::optional<std::vector<uint8_t>> image;
  bool unchanged = false;
};

// Uses only this thread's document, and releases it once it is encoded, or
// once the load or the encoding throws: what is kept is the image alone.
// Throws what the load and the encoding throw.
ConvertedSave ConvertInMemory(const std::string& path);

// As ConvertInMemory, into converted: what the load found before an
// exception stays there, as with LoadSave's report.
void ConvertInMemory(const std::string& path, ConvertedSave& converted);
