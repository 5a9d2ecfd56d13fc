#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The benchmark's inputs, made by the sample-save builder and the same on
// every run.
struct Input {
  std::string name;
  uint32_t version = 0;
  std::vector<uint8_t> payload;  // magic, version, body
  std::vector<uint8_t> file;     // the save file holding the payload
};

// A typical save (some tens of KB) of the version, with the seed's content.
Input MakeTypical(uint32_t seed, uint32_t version);

// A save of the version whose body comes out at about bodyBytes: many
// stores (integers, strings, flags, arrays and, up to version 40, legacy
// objects) and event records with character records.
Input MakeLarge(uint32_t version, uint64_t bodyBytes);

// Files that the tool must refuse at once, without the time or memory their
// bytes seem to ask for.
struct Hostile {
  std::string name;
  std::string fileName;  // where it lies in the game folder
  std::vector<uint8_t> file;
  int expectedExitCode = 0;  // 0: reported and left alone; 1: the conversion error
};
std::vector<Hostile> MakeHostile();
