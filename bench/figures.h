#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/timing.h"
#include "storage/container.h"

// The timings of one input over the rounds, in seconds; the n-th sample of
// each figure comes from the n-th round.
struct Figures {
  Samples zlib;     // (a) uncompress of the file's body, compress2 level 8 of the v41 body
  Samples floor;    // (a') (a) and the file work: backup, read, put in place
  Samples convert;  // (b) the same file work around LoadSave and WriteSave
  Samples codec;    // (c) DecodeSave and EncodeSave of the payload in memory
  Samples floorCpu, convertCpu;  // CPU time of (a') and (b)
  // (d) the tool's whole run converting the file alone in a game folder
  // (start, backup, record, conversion), and (e) the same by an earlier
  // build: wall and CPU (user and system) time. Empty when not asked for.
  Samples run, runCpu;
  Samples earlier, earlierCpu;
  uint64_t outputPayloadBytes = 0;
};

void WriteFigures(std::ostream& out, const Figures& figures);
bool ReadFigures(std::istream& in, Figures& figures);

// The zlib work of converting one file, (a): uncompress of its body when it
// has a compressed one, compress2 level 8 of the body written. The buffers
// are made beforehand, so that Run is the zlib work alone.
class ZlibWork {
 public:
  ZlibWork(const Input& input, const std::vector<uint8_t>& outputPayload);
  void Run() { Run(input_->file); }
  // The same with the file's bytes as read again.
  void Run(const std::vector<uint8_t>& file);
  // Puts the new file that the last Run made in place of path, as the tool
  // must: a temporary file, flushed, renamed over the old one.
  void PutInPlace(const std::string& path) const;
  // The new file that the last Run made, as one compress2 call makes it.
  std::vector<uint8_t> Image() const;

 private:
  const Input* input_;
  const std::vector<uint8_t>* output_;
  std::vector<uint8_t> inflated_;
  std::vector<uint8_t> deflated_;
  size_t deflatedSize_ = 0;
  bool stored_ = false;

  void Head(uint8_t (&head)[kFileHeadSize]) const;
};

// Copies the files into folder as the tool's backup step does before any
// file is converted: in batches, each written under temporary names, its
// writeback started for all, flushed, then renamed; at the end the folder
// and the folder that holds it flushed. Throws when a copy is refused.
void BackUp(const std::vector<std::string>& paths, const std::string& folder);

// The version 41 payload that converting the input yields.
std::vector<uint8_t> Converted(const Input& input);

// The game folders in which (d) and (e) are run, each holding a copy of its
// tool; empty for none.
struct WholeRuns {
  std::string toolFolder;
  std::string earlierFolder;
};

// The name of the tool's copy in a game folder, and of the save it converts.
inline constexpr const char* kToolName = "saveconv";
inline constexpr const char* kLargeName = "large.sav";

// All figures, round after round, at least minRounds of them. path names the
// input's file in a scratch folder, which the rounds rewrite; its backup goes
// into the folder backupFolder. Throws std::runtime_error when the
// conversion's result is not the same every way.
Figures Measure(const Input& input, const std::string& path, const std::string& backupFolder,
                const WholeRuns& runs, int minRounds);

// The input that a save file holds, for measuring it in a process of its own.
Input InputFromFile(const std::string& name, std::vector<uint8_t> file);

// Writes bytes as the file at path.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
