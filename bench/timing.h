#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

// Seconds that one run takes.
template <class Run>
double Seconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The wall and the CPU time (user and system, of the whole process) that one
// run takes: on a machine busy with other work the CPU time still holds.
struct Timed {
  double seconds = 0;
  double cpuSeconds = 0;
};

inline double ProcessCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

template <class Run>
Timed TimeOf(Run run) {
  const double cpu = ProcessCpuSeconds();
  const double seconds = Seconds(run);
  return {seconds, ProcessCpuSeconds() - cpu};
}

// Every figure is the median of at least this many rounds.
inline constexpr int kMinRounds = 9;

// Whether to go on with another round of timed runs: at least minRuns, and
// more while the rounds so far took less than budget seconds, up to maxRuns.
inline bool AnotherRound(int done, double spent, int minRuns = kMinRounds, double budget = 5.0,
                         int maxRuns = 25) {
  return done < minRuns || (done < maxRuns && spent < budget);
}

// The timings of one figure over the rounds: targets are judged on the
// median, the spread says how far the rounds lay apart.
class Samples {
 public:
  void Add(double seconds) { seconds_.push_back(seconds); }
  bool empty() const { return seconds_.empty(); }
  double Median() const {
    std::vector<double> s = seconds_;
    std::sort(s.begin(), s.end());
    const size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  // (slowest - fastest) / median.
  double Spread() const {
    const auto [low, high] = std::minmax_element(seconds_.begin(), seconds_.end());
    return (*high - *low) / Median();
  }
  const std::vector<double>& all() const { return seconds_; }
  size_t size() const { return seconds_.size(); }

 private:
  std::vector<double> seconds_;
};

// The median of the ratios of two figures' samples taken in the same round:
// a machine that slows down for a while slows both sides of a pair alike.
inline double PairedRatio(const Samples& over, const Samples& under) {
  Samples ratios;
  for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
    ratios.Add(over.all()[i] / under.all()[i]);
  }
  return ratios.empty() ? 0 : ratios.Median();
}

// The same for the differences of each round's pair, in seconds.
inline double PairedDifference(const Samples& over, const Samples& under) {
  Samples differences;
  for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
    differences.Add(over.all()[i] - under.all()[i]);
  }
  return differences.empty() ? 0 : differences.Median();
}
