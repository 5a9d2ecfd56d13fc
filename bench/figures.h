#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/inputs.h"

// The three timings of one input, best of several runs, in seconds.
struct Figures {
  double zlib = 0;     // (a) uncompress of the file's body, compress2 level 8 of the v41 body
  double convert = 0;  // (b) LoadSave and WriteSave of the file, the document released
  double codec = 0;    // (c) DecodeSave and EncodeSave of the payload in memory
  uint64_t outputPayloadBytes = 0;
};

// The zlib work of converting one file, (a): uncompress of its body when it
// has a compressed one, compress2 level 8 of the body written. The buffers
// are made beforehand, so that Run is the zlib work alone.
class ZlibWork {
 public:
  ZlibWork(const Input& input, const std::vector<uint8_t>& outputPayload);
  void Run();

 private:
  const Input* input_;
  const std::vector<uint8_t>* output_;
  std::vector<uint8_t> inflated_;
  std::vector<uint8_t> deflated_;
};

// The version 41 payload that converting the input yields.
std::vector<uint8_t> Converted(const Input& input);

// All three figures; path names a scratch file that (b) writes and rewrites.
// Throws std::runtime_error when the conversion's result is not the same
// both ways.
Figures Measure(const Input& input, const std::string& path);

// The input that a save file holds, for measuring it in a process of its own.
Input InputFromFile(const std::string& name, std::vector<uint8_t> file);

// Writes bytes as the file at path.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
