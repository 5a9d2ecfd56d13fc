#include "driver/workers.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"

uint32_t WorkersFor(const Plan& plan) {
  const uint64_t saves = plan.names.size();
  return static_cast<uint32_t>(std::max<uint64_t>(
      1, std::min<uint64_t>({platform::UsableProcessors(), kMostWorkers, saves})));
}

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// What the process holds whatever it converts: its code, the run's own
// state, the threads. Taken from kMemoryBeyondPayloads before any save.
constexpr uint64_t kProcessMemory = 4 * kMiB;

// A conversion's zlib streams and the pieces it reads and writes.
constexpr uint64_t kConversionBuffers = 1 * kMiB;

// A conversion holds its payload and the document decoded from it, then the
// document and the image as it is compressed (its room taken at once, so
// that it is never copied as it grows): measured at up to 2.46 payloads for
// a large save of many records with legacy objects, 2.22 without.
uint64_t PeakOf(uint64_t payload) { return payload * 5 / 2 + kConversionBuffers; }

// A worker's heap keeps the pages of its last document for its next one.
// Before a save more than kHeapKeptForNext smaller, they would stand beside
// it outside its estimate: they are given back first. After a conversion
// estimated at kLargeConversion or more they are given back whatever comes
// next: kept through the next save's read and inflation, they would stand
// beside its payload while the last image still waits to be written, and
// touching them again costs little beside such a conversion.
constexpr uint64_t kLargeConversion = 16 * kMiB;
constexpr uint64_t kHeapKeptForNext = 1 * kMiB;

// Gives back what this thread kept for a next document, and the heap's
// free pages.
void ReturnFreeMemory() {
  ReleaseDocumentRoom();
  platform::ReturnFreeHeap();
}

}  // namespace

ConversionsAhead::ConversionsAhead(const Plan& plan, uint32_t workers)
    : plan_(plan), held_(plan.names.size()), results_(plan.names.size()) {
  payloads_.reserve(plan.names.size());
  peaks_.reserve(plan.names.size());
  for (const std::string& name : plan.names) {
    payloads_.push_back(PayloadSizeOf(plan.PathOf(name)));
    peaks_.push_back(PeakOf(payloads_.back()));
  }
  threads_.reserve(workers);
  platform::StartThreadsWithoutInterrupts([&] {
    for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  });
}

ConversionsAhead::~ConversionsAhead() {
  Stop();
  for (std::thread& thread : threads_) thread.join();
}

void ConversionsAhead::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

ConvertedAhead ConversionsAhead::Take(size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return results_[index].has_value(); });
  ConvertedAhead converted = std::move(*results_[index]);
  results_[index].reset();
  return converted;
}

void ConversionsAhead::Done(size_t index) {
  const std::lock_guard lock(mutex_);
  inHand_ -= std::exchange(held_[index], 0);
  payloadsInHand_ -= payloads_[index];
  --started_;
  changed_.notify_all();
}

// Each save in hand earns room, converted or not: a finished image is
// compressed, far less than what its conversion took.
bool ConversionsAhead::RoomForNext() const {
  if (started_ == 0) return true;
  const uint64_t room =
      std::min(kMemoryForConversions, (payloadsInHand_ + payloads_[next_]) * 5 / 2 +
                                          kMemoryBeyondPayloads - kProcessMemory);
  return inHand_ + peaks_[next_] <= room;
}

// Saves are started in the plan's order, each once the memory in hand leaves
// room for it (one alone always may start), so that the run never waits on
// a later save while an earlier one waits for room.
void ConversionsAhead::Work() {
  {
    // The thread's document and legacy objects go with it.
    const ThreadDocument document;
    uint64_t kept = 0;  // the peak of the last save this thread converted
    for (;;) {
      size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return stopped_ || next_ == results_.size() || RoomForNext(); };
        if (!ready()) {
          // A worker that waits keeps nothing for itself.
          lock.unlock();
          ReturnFreeMemory();
          kept = 0;
          lock.lock();
          changed_.wait(lock, ready);
        }
        if (stopped_ || next_ == results_.size()) break;
        index = next_++;
        held_[index] = peaks_[index];
        inHand_ += held_[index];
        payloadsInHand_ += payloads_[index];
        ++started_;
      }
      if (kept >= kLargeConversion || kept > peaks_[index] + kHeapKeptForNext) ReturnFreeMemory();
      ConvertedAhead converted;
      try {
        ConvertInMemory(plan_.PathOf(plan_.names[index]), converted.save);
      } catch (...) {
        // Whatever it is, it is this save's, told when the run reaches it.
        converted.failure = CurrentFailure();
      }
      // A save that a rewrite leaves as it is, is not written: its image goes.
      if (converted.save.unchanged) converted.save.image.reset();
      kept = peaks_[index];
      const std::lock_guard lock(mutex_);
      const uint64_t image = converted.save.image ? converted.save.image->size() : 0;
      inHand_ -= held_[index] - image;
      held_[index] = image;
      results_[index] = std::move(converted);
      changed_.notify_all();
    }
  }
  // The images still waiting for the run are all it holds now.
  ReturnFreeMemory();
}
