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

// A conversion holds its payload and the document decoded from it, then the
// document and the encoded payload: measured at about three and a quarter
// payloads for a large save of many records.
uint64_t PeakOf(const std::string& path) {
  const uint64_t payload = PayloadSizeOf(path);
  return payload * 7 / 2;
}

}  // namespace

ConversionsAhead::ConversionsAhead(const Plan& plan, uint32_t workers)
    : plan_(plan), results_(plan.names.size()) {
  estimates_.reserve(plan.names.size());
  for (const std::string& name : plan.names) estimates_.push_back(PeakOf(plan.PathOf(name)));
  threads_.reserve(workers);
  for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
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
  inHand_ -= estimates_[index];
  --started_;
  changed_.notify_all();
}

// Saves are started in the plan's order, each once the memory in hand leaves
// room for it (one alone always may start), so that the run never waits on
// a later save while an earlier one waits for room.
void ConversionsAhead::Work() {
  // The thread's document and legacy objects go with it.
  const ThreadDocument document;
  for (;;) {
    size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return stopped_ || next_ == results_.size() || started_ == 0 ||
               inHand_ + estimates_[next_] <= kMemoryForConversions;
      });
      if (stopped_ || next_ == results_.size()) return;
      index = next_++;
      inHand_ += estimates_[index];
      ++started_;
    }
    ConvertedAhead converted;
    try {
      ConvertInMemory(plan_.PathOf(plan_.names[index]), converted.save);
    } catch (...) {
      // Whatever it is, it is this save's, told when the run reaches it.
      converted.failure = CurrentFailure();
    }
    const std::lock_guard lock(mutex_);
    results_[index] = std::move(converted);
    changed_.notify_all();
  }
}
