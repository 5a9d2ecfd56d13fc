#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

// Seconds that one run takes.
template <class Run>
double Seconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether to go on with another round of timed runs: at least minRuns, and
// more while the rounds so far took less than budget seconds, up to maxRuns.
inline bool AnotherRound(int done, double spent, int minRuns = 3, double budget = 1.0,
                         int maxRuns = 20) {
  return done < maxRuns && (done < minRuns || spent < budget);
}

// The best of several timed runs, in seconds: at least minRuns, and more
// while the runs so far took less than budget seconds in all, up to maxRuns.
// setup runs before each timed run, outside the timing.
template <class Setup, class Run>
double BestOf(Setup setup, Run run, int minRuns = 3, double budget = 1.0, int maxRuns = 20) {
  double best = std::numeric_limits<double>::infinity();
  double total = 0;
  for (int i = 0; AnotherRound(i, total, minRuns, budget, maxRuns); ++i) {
    setup();
    const double seconds = Seconds(run);
    best = std::min(best, seconds);
    total += seconds;
  }
  return best;
}

template <class Run>
double BestOf(Run run) {
  return BestOf([] {}, run);
}
