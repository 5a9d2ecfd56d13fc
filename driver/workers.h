#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/failure.h"
#include "driver/plan.h"
#include "model/judge.h"

// How many saves a run converts at once: the processors the process may use,
// at most kMostWorkers, and no more than it has saves.
inline constexpr uint32_t kMostWorkers = 8;
uint32_t WorkersFor(const Plan& plan);

// Memory the saves in hand (started and not yet written) may take together,
// as estimated from their payloads: two and a half times their payloads and
// kMemoryBeyondPayloads, and at most kMemoryForConversions. One save alone
// may need more, and then runs by itself.
inline constexpr uint64_t kMemoryForConversions = uint64_t{1} << 30;
inline constexpr uint64_t kMemoryBeyondPayloads = uint64_t{16} << 20;

// One save converted in memory by a worker: what its load found, the image a
// write would give, or the exception that stopped it.
struct ConvertedAhead {
  ConvertedSave save;
  std::optional<Failure> failure;
};

// Saves converted ahead of the run, side by side on worker threads, each into
// memory, in the plan's order as far as memory allows. The run takes each
// in its own order and writes it itself, so that what it prints, records and
// writes is what one thread converting file after file gives.
class ConversionsAhead {
 public:
  ConversionsAhead(const Plan& plan, uint32_t workers);
  ~ConversionsAhead();
  ConversionsAhead(const ConversionsAhead&) = delete;
  ConversionsAhead& operator=(const ConversionsAhead&) = delete;

  // The index-th save's conversion, once a worker has it.
  ConvertedAhead Take(size_t index);

  // The index-th save is written (or left): its memory is free for the next.
  void Done(size_t index);

  // No save is started from here on (the run has stopped); those under way
  // finish and are dropped.
  void Stop();

 private:
  void Work();

  // Whether the next save may start now (the mutex held).
  bool RoomForNext() const;

  const Plan& plan_;
  std::vector<uint64_t> payloads_;  // each save's payload, from its head
  std::vector<uint64_t> peaks_;     // each save's estimated peak while it is converted
  std::vector<uint64_t> held_;      // what each save in hand holds: its peak, then its image
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;              // the next save a worker starts
  uint64_t inHand_ = 0;          // held_ of the saves started and not done
  uint64_t payloadsInHand_ = 0;  // their payloads
  size_t started_ = 0;           // started and not done
  bool stopped_ = false;
  std::vector<std::optional<ConvertedAhead>> results_;
  std::vector<std::thread> threads_;
};
