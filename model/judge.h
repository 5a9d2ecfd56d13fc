#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/save_state.h"

// What a run's load and write would make of a save file, found in memory
// only: the file is read, and when asked decoded and encoded as version 41,
// exactly as a run loads and writes it, but nothing is written.
struct SaveJudgement {
  bool read = false;                         // the file could be read whole
  std::optional<uint32_t> version;           // held by the payload's head
  LoadRefusal refusal = LoadRefusal::kNone;  // why the loader leaves it as it is
  bool current = false;                      // decoded, and of the newest version
  bool unchanged = false;                    // current, and a rewrite gives the same bytes
  uint64_t imageSize = 0;                    // decoded: the size of the file a run would write
};

// Without decode only the file's version is looked at. With decode the load
// runs as a run's would and throws what it throws.
SaveJudgement JudgeSave(const std::string& path, bool decode);

// Whether writing saveState now would give the file at path its own bytes
// again: a save a run leaves as it is, its identity and times kept. Throws
// what encoding throws; a file that cannot be read whole gives false.
bool RewriteGivesFile(const std::string& path);
