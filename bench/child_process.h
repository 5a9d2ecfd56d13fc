#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs programs in child processes and reports their peak resident memory.
//
// On Linux a child's peak resident size counts the memory of the process it
// was forked from (exec keeps the larger of the two), so the children are
// forked by a helper that is forked itself at start-up, while this process is
// still small.

struct ChildResult {
  int exitCode = -1;       // -1 when the child did not exit normally
  uint64_t peakBytes = 0;  // peak resident memory of the child
  double seconds = 0;      // wall time from fork to exit
  double cpuSeconds = 0;   // the child's user and system time
};

// Forks the helper; call first thing in main, before any large allocation.
void StartLauncher();

// Runs argv[0] (a path) with the arguments in folder cwd, standard input
// and output on /dev/null, and waits for it to end. env holds NAME=VALUE
// entries set on top of this process's environment.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::string>& env = {});

// The same, spawned from this process itself, however large it is: for
// timing only, as the peak memory may count this process's.
ChildResult SpawnChild(const std::vector<std::string>& argv, const std::string& cwd);
