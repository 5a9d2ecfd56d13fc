// Damaged saves of every format version: each truncation and a spread of
// single-bit flips of small sample files goes through the real load. Each
// must be refused, fail with an exception the driver handles, or load to a
// document whose written file loads again to the same bytes; never crash,
// hang or claim unbounded memory. On Linux the sweep runs in a child
// process under a time and an address-space limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/fuzz/load_check.h"
#include "tools/samples/samples.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// AddressSanitizer and ThreadSanitizer reserve shadow memory of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SWEEP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SWEEP_UNDER_SANITIZER 1
#endif
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct SampleFile {
  std::string name;
  Bytes bytes;
};

// One small document (legacy objects with window tasks and actions, a few
// stores and events) in every version's layout, and from version 39 also
// stored without compression, so that the damage reaches the decoders
// rather than only the zlib stream.
std::vector<SampleFile> SampleFiles() {
  samples::Size size;
  size.stores = 2;
  size.values = 2;
  size.arrays = 1;
  size.arrayLength = 3;
  size.objects = 3;
  size.actions = 17;
  size.events = 2;
  size.listLength = 2;
  size.textLength = 3;
  const samples::Document doc = samples::MakeDocument(3, size);
  std::vector<SampleFile> files;
  for (uint32_t version = 0; version <= 41; ++version) {
    const Bytes payload = samples::EncodePayload(doc, version);
    files.push_back({"v" + std::to_string(version), samples::EncodeFile(payload, true)});
    if (version >= 39) {
      files.push_back(
          {"v" + std::to_string(version) + " stored", samples::EncodeFile(payload, false)});
    }
  }
  return files;
}

// What the sweep saw; the sweep writes it where the parent can read it even
// after the child died.
struct SweepReport {
  char current[128];    // the case being run
  char faults[4096];    // the first faults, one per line
  uint32_t faultCount;  // all of them
  uint32_t loaded;      // damaged files that still loaded
  uint32_t intactLoaded;
};

void AddFault(SweepReport& report, const std::string& text) {
  ++report.faultCount;
  const size_t used = std::strlen(report.faults);
  std::snprintf(report.faults + used, sizeof report.faults - used, "%s\n", text.c_str());
}

void RunCase(SweepReport& report, const std::string& what, const Bytes& file) {
  std::snprintf(report.current, sizeof report.current, "%s", what.c_str());
  const LoadCheck check = CheckSaveImage(file);
  if (!check.fault.empty()) AddFault(report, what + ": " + check.fault);
  if (check.outcome == LoadOutcome::kLoaded) ++report.loaded;
}

void Sweep(SweepReport& report) {
  testing::internal::CaptureStdout();  // thousands of refusal lines
  for (const SampleFile& sample : SampleFiles()) {
    const Bytes& intact = sample.bytes;
    const LoadCheck whole = CheckSaveImage(intact);
    if (whole.outcome == LoadOutcome::kLoaded && whole.fault.empty()) {
      ++report.intactLoaded;
    } else {
      AddFault(report, sample.name + ": the intact file does not load and write back");
    }
    for (size_t length = 0; length < intact.size(); ++length) {
      RunCase(report, sample.name + " cut to " + std::to_string(length),
              Bytes(intact.begin(), intact.begin() + length));
    }
    for (size_t offset = 0; offset < intact.size(); offset += 7) {
      const int bit = static_cast<int>(offset / 7 % 8);
      Bytes damaged = intact;
      damaged[offset] ^= static_cast<uint8_t>(1u << bit);
      RunCase(report,
              sample.name + " bit " + std::to_string(bit) + " of byte " + std::to_string(offset) +
                  " flipped",
              damaged);
    }
  }
  testing::internal::GetCapturedStdout();
  report.current[0] = '\0';
}

#ifndef _WIN32
constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;
constexpr unsigned kSweepSeconds = 300;
// Peak resident memory of the sweep; the sanitizer's shadow and quarantine
// come on top of the tool's own.
#ifdef SWEEP_UNDER_SANITIZER
constexpr long kPeakRssLimitKb = 1024 * 1024;
#else
constexpr long kPeakRssLimitKb = 256 * 1024;
#endif
#endif

TEST(DamageSweep, EveryTruncationAndSpreadOfBitFlipsFailsCleanlyOrLoadsAndWritesBack) {
#ifdef _WIN32
  SweepReport report{};
  Sweep(report);
#else
  void* shared =
      mmap(nullptr, sizeof(SweepReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  SweepReport& report = *new (shared) SweepReport{};
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#ifndef SWEEP_UNDER_SANITIZER
    // The sanitizer reserves terabytes of shadow address space up front.
    const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
    setrlimit(RLIMIT_AS, &limit);
#endif
    alarm(kSweepSeconds);
    // Nothing may leave the child: it would go on running the other tests.
    try {
      Sweep(report);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the sweep ended with "
      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                              : "exit code " + std::to_string(WEXITSTATUS(status)))
      << " while running: " << report.current;
  EXPECT_LT(usage.ru_maxrss, kPeakRssLimitKb) << "peak resident memory in KiB";
#endif
  EXPECT_EQ(report.faultCount, 0u) << report.faults;
  EXPECT_EQ(report.intactLoaded, 42u + 3u) << "every intact sample loads";
  // Flipped bits in values that are carried unchanged must still load.
  EXPECT_GT(report.loaded, 100u);
#ifndef _WIN32
  munmap(shared, sizeof(SweepReport));
#endif
}

}  // namespace
