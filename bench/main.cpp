// Benchmark of the converter against the zlib work the format requires:
//   saveconv_bench [--tool PATH] [--against PATH] [--slow-disk PATH] [--max-mib N]
//                  [--rounds N] [--work DIR]
// --tool names the saveconv executable, run in scratch folders for the whole
// runs, peak memory, folder and refusal figures (skipped without it);
// --against names an earlier build's saveconv, whose whole runs are paired
// with the tool's; --slow-disk names the preload (bench/slow_disk.cpp) that
// counts and delays the tool's flushes for the slow-disk figure (skipped
// without it); --max-mib caps the large bodies (default 64); --rounds
// sets the fewest rounds of each figure (default 9); --work holds the
// scratch folder (default $TMPDIR or /tmp). Prints the tables and the
// targets, each pass or miss; the exit code is 1 when a target is missed.
//   saveconv_bench --make-input VERSION MIB FILE
// writes the large save of that version and body size, for a profiler.
//
// Each input is measured in a fresh process of this program (modes
// --measure and --folder-floor), so that no run inherits the heap of the
// inputs made before it, as the tool itself never does.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/figures.h"
#include "bench/inputs.h"
#include "bench/timing.h"
#include "platform/platform.h"
#include "storage/container.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr uint32_t kFolderSaves = 200;
// Whole runs pay for their start and the record whatever the save's size;
// from this body size (as asked of the sample builder) on, the save's own
// work is to dominate them.
constexpr uint64_t kWholeRunTargetMiB = 16;

// Each flush of the slow-disk figure is made this much slower, as an SD card
// or a USB stick makes it.
constexpr int64_t kFlushDelayMicroseconds = 20000;

struct Options {
  std::string tool;
  std::string against;
  std::string slowDisk;
  uint64_t maxMiB = 64;
  int rounds = kMinRounds;
  std::string work;
};

struct Row {
  std::string name;
  uint32_t version = 0;
  uint64_t payloadBytes = 0;
  uint64_t bodyMiB = 0;  // a large save's body as asked for; 0 for a typical one
  Figures figures;
  std::optional<ChildResult> peak;         // the tool converting the file alone
  std::optional<ChildResult> earlierPeak;  // the earlier build doing the same
};

int failures = 0;

const char* Verdict(bool pass) {
  if (!pass) ++failures;
  return pass ? "pass" : "MISS";
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

uint32_t FileVersion(const std::string& path) {
  const auto bytes = platform::ReadWholeFile(path);
  if (!bytes || bytes->size() < 6) return 0xFFFFFFFF;
  return uint32_t{(*bytes)[2]} | uint32_t{(*bytes)[3]} << 8 | uint32_t{(*bytes)[4]} << 16 |
         uint32_t{(*bytes)[5]} << 24;
}

// Runs this program in one of its measuring modes: mode, the result file,
// then args. The figures come back through that file.
std::ifstream RunSelf(const Options& options, const std::string& mode,
                      const std::vector<std::string>& args) {
  const std::string result = (fs::path(options.work) / "result.txt").string();
  std::vector<std::string> argv = {fs::read_symlink("/proc/self/exe").string(), mode, result};
  argv.insert(argv.end(), args.begin(), args.end());
  if (RunChild(argv, options.work).exitCode != 0) throw std::runtime_error("measuring failed");
  return std::ifstream(result);
}

using Files = std::vector<std::pair<std::string, const std::vector<uint8_t>*>>;

// A new, empty scratch folder holding the files and, given one, a copy of
// the tool (which works on the folder that holds it and it is started in).
std::string GameFolder(const Options& options, const std::string& name, const Files& files,
                       const std::string& tool) {
  const fs::path folder = fs::path(options.work) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  if (!tool.empty()) fs::copy_file(tool, folder / kToolName);
  for (const auto& [fileName, bytes] : files) WriteFile((folder / fileName).string(), *bytes);
  return folder.string();
}

std::string GameFolder(const Options& options, const std::string& name, const Files& files) {
  return GameFolder(options, name, files, options.tool);
}

ChildResult RunTool(const std::string& folder) {
  return RunChild({(fs::path(folder) / kToolName).string()}, folder);
}

// The tool in a folder of its own converts the file alone: its peak memory.
ChildResult PeakOf(const Options& options, const Input& input, const std::string& tool) {
  const std::string game = GameFolder(options, "peak", {{kLargeName, &input.file}}, tool);
  const ChildResult run = RunTool(game);
  if (run.exitCode != 0 || FileVersion(platform::JoinPath(game, kLargeName)) != 41) {
    throw std::runtime_error(input.name + ": " + tool + " did not convert it");
  }
  return run;
}

Row MeasureInput(const Options& options, const Input& input, uint64_t bodyMiB) {
  Row row;
  row.name = input.name;
  row.version = input.version;
  row.payloadBytes = input.payload.size();
  row.bodyMiB = bodyMiB;
  const std::string folder = GameFolder(options, "input", {{"input.sav", &input.file}}, "");
  // The folders of the whole runs, each with its tool, made here once.
  const std::string run = options.tool.empty() ? "" : GameFolder(options, "run", {});
  const std::string earlier =
      options.against.empty() ? "" : GameFolder(options, "earlier", {}, options.against);
  std::ifstream result = RunSelf(
      options, "--measure", {folder + "/input.sav", std::to_string(options.rounds), run, earlier});
  if (!ReadFigures(result, row.figures)) throw std::runtime_error(input.name + ": no figures");
  if (!options.tool.empty()) row.peak = PeakOf(options, input, options.tool);
  if (!options.against.empty()) row.earlierPeak = PeakOf(options, input, options.against);
  std::fprintf(stderr, "measured %s\n", input.name.c_str());
  return row;
}

// A median in milliseconds and the spread of its rounds.
std::string Timing(const Samples& samples) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f %4.1f%%", samples.Median() * 1e3, 100 * samples.Spread());
  return text;
}

void PrintRows(const std::vector<Row>& rows) {
  std::printf("%-14s %8s %6s %14s %14s %14s %13s %6s %6s %5s %6s %7s %7s\n", "input", "payload",
              "rounds", "(a) zlib", "(a') floor", "(b) convert", "(c) codec", "b/a'", "b/a'", "c/a",
              "(c)", "peak", "peak/");
  std::printf("%-14s %8s %6s %14s %14s %14s %13s %6s %6s %5s %6s %7s %7s\n", "", "MiB", "",
              "ms spread", "ms spread", "ms spread", "ms spread", "", "CPU", "%", "MiB/s", "MiB",
              "payload");
  for (const Row& row : rows) {
    const Figures& f = row.figures;
    const double payload = static_cast<double>(row.payloadBytes);
    std::printf("%-14s %8.3f %6zu %14s %14s %14s %13s %6.3f %6.3f %5.2f %6.0f", row.name.c_str(),
                payload / kMiB, f.floor.size(), Timing(f.zlib).c_str(), Timing(f.floor).c_str(),
                Timing(f.convert).c_str(), Timing(f.codec).c_str(), PairedRatio(f.convert, f.floor),
                PairedRatio(f.convertCpu, f.floorCpu), 100 * PairedRatio(f.codec, f.zlib),
                payload / kMiB / f.codec.Median());
    if (row.peak) {
      const double peak = static_cast<double>(row.peak->peakBytes);
      std::printf(" %7.1f %7.2f", peak / kMiB, peak / payload);
    }
    std::printf("\n");
  }
}

// The tool's whole runs against the floor and, with --against, against the
// earlier build's, pair by pair.
void PrintWholeRuns(const std::vector<Row>& rows) {
  if (rows.empty() || rows.front().figures.run.empty()) return;
  const bool earlier = !rows.front().figures.earlier.empty();
  std::printf("\n%-14s %6s %14s %6s", "input", "rounds", "(d) run", "d/a'");
  if (earlier) {
    std::printf(" %14s %6s %6s %7s %7s", "(e) earlier", "d/e", "CPU", "peak", "(e) peak");
  }
  std::printf("\n%-14s %6s %14s %6s", "", "", "ms spread", "");
  if (earlier) std::printf(" %14s %6s %6s %7s %7s", "ms spread", "wall", "d/e", "MiB", "MiB");
  std::printf("\n");
  for (const Row& row : rows) {
    const Figures& f = row.figures;
    std::printf("%-14s %6zu %14s %6.3f", row.name.c_str(), f.run.size(), Timing(f.run).c_str(),
                PairedRatio(f.run, f.floor));
    if (earlier) {
      std::printf(" %14s %6.3f %6.3f", Timing(f.earlier).c_str(), PairedRatio(f.run, f.earlier),
                  PairedRatio(f.runCpu, f.earlierCpu));
      if (row.peak && row.earlierPeak) {
        std::printf(" %7.1f %7.1f", static_cast<double>(row.peak->peakBytes) / kMiB,
                    static_cast<double>(row.earlierPeak->peakBytes) / kMiB);
      }
    }
    std::printf("\n");
  }
}

void PrintTargets(const std::vector<Row>& rows) {
  std::printf("\nTargets (medians of the ratios of each round's pair)\n");
  for (const Row& row : rows) {
    if (row.bodyMiB == 0) continue;
    const Figures& f = row.figures;
    const double ratio = PairedRatio(f.convert, f.floor);
    const double codec = PairedRatio(f.codec, f.zlib);
    std::printf("  %-12s (b)/(a') %.3f <= 1.05 %s (CPU %.3f);  (c)/(a) %.2f %% <= 5 %% %s",
                row.name.c_str(), ratio, Verdict(ratio <= 1.05),
                PairedRatio(f.convertCpu, f.floorCpu), 100 * codec, Verdict(codec <= 0.05));
    if (row.peak) {
      const double limit = 2.5 * static_cast<double>(row.payloadBytes) + 16 * kMiB;
      const double peak = static_cast<double>(row.peak->peakBytes);
      std::printf(";  peak %.1f <= %.1f MiB %s", peak / kMiB, limit / kMiB, Verdict(peak <= limit));
    }
    std::printf("\n");
    if (row.bodyMiB < kWholeRunTargetMiB || f.run.empty()) continue;
    const double run = PairedRatio(f.run, f.floor);
    std::printf("  %-12s (d)/(a') %.3f <= 1.05 %s", "", run, Verdict(run <= 1.05));
    if (!f.earlier.empty()) {
      const double wall = PairedRatio(f.run, f.earlier);
      const double cpu = PairedRatio(f.runCpu, f.earlierCpu);
      std::printf(";  (d)/(e) wall %.3f <= 1.05 %s, CPU %.3f <= 1.05 %s", wall,
                  Verdict(wall <= 1.05), cpu, Verdict(cpu <= 1.05));
    }
    std::printf("\n");
  }
  // Linear growth: cost per MiB of payload, smallest against largest body.
  for (uint32_t version : {40u, 41u}) {
    const Row* smallest = nullptr;
    const Row* largest = nullptr;
    for (const Row& row : rows) {
      if (row.bodyMiB == 0 || row.version != version) continue;
      if (!smallest) smallest = &row;
      largest = &row;
    }
    if (!smallest || smallest == largest) continue;
    auto perMiB = [](const Row& row) {
      return row.figures.convert.Median() * 1e3 / (static_cast<double>(row.payloadBytes) / kMiB);
    };
    const double small = perMiB(*smallest);
    const double big = perMiB(*largest);
    const double ratio = big > small ? big / small : small / big;
    std::printf("  v%u (b) per MiB: %.2f ms (%s), %.2f ms (%s): %.3fx <= 1.3x %s\n", version, small,
                smallest->name.c_str(), big, largest->name.c_str(), ratio, Verdict(ratio <= 1.3));
  }
}

// 200 typical saves of every version in turn, converted by the tool with
// their backup, against their floors (a') summed.
void RunFolder(const Options& options) {
  std::vector<Input> saves;
  Files files;
  for (uint32_t i = 0; i < kFolderSaves; ++i) saves.push_back(MakeTypical(100 + i, i % 42));
  uint64_t fileBytes = 0;
  char name[32];
  for (uint32_t i = 0; i < kFolderSaves; ++i) {
    std::snprintf(name, sizeof name, "SAVE%03u.sav", i + 1);
    files.emplace_back(name, &saves[i].file);
    fileBytes += saves[i].file.size();
  }
  const std::string source = GameFolder(options, "folder-source", files);

  // The floor and the tool's whole run in turn, round after round.
  Samples floor, backup, read, zlib, replace, convert;
  std::string folder;
  for (int round = 0; AnotherRound(round, 0, options.rounds, 0); ++round) {
    double roundBackup = 0, roundRead = 0, roundZlib = 0, roundReplace = 0;
    std::ifstream result = RunSelf(options, "--folder-floor", {source});
    if (!(result >> roundBackup >> roundRead >> roundZlib >> roundReplace)) {
      throw std::runtime_error("folder: no figures");
    }
    floor.Add(roundBackup + roundRead + roundZlib + roundReplace);
    backup.Add(roundBackup);
    read.Add(roundRead);
    zlib.Add(roundZlib);
    replace.Add(roundReplace);
    folder = GameFolder(options, "folder", files);
    const ChildResult run = RunTool(folder);
    if (run.exitCode != 0) throw std::runtime_error("folder: the tool failed");
    convert.Add(run.seconds);
  }
  for (const auto& [fileName, bytes] : files) {
    (void)bytes;
    if (FileVersion(folder + "/" + fileName) != 41 ||
        !fs::exists(fs::path(folder) / "Backup01" / fileName)) {
      throw std::runtime_error("folder: " + fileName + " was not converted with its backup");
    }
  }

  const double ratio = PairedRatio(convert, floor);
  std::printf("\nFolder of %u typical saves, versions 0 to 41 in turn, %.2f MiB of files\n",
              kFolderSaves, static_cast<double>(fileBytes) / kMiB);
  std::printf(
      "  floor (a') summed %s ms (backup copies flushed %.1f, reading %.1f, zlib %.1f,\n"
      "  putting in place %.1f); the tool's whole run %s ms\n",
      Timing(floor).c_str(), backup.Median() * 1e3, read.Median() * 1e3, zlib.Median() * 1e3,
      replace.Median() * 1e3, Timing(convert).c_str());
  std::printf("  run / floor %.3f <= 1.2 %s (%zu rounds)\n", ratio, Verdict(ratio <= 1.2),
              convert.size());
}

// The tool run on the first `processors` processors of this process's own,
// pinned from outside as a player's taskset or start /affinity pins it.
ChildResult RunPinned(const std::string& folder, uint32_t processors) {
  cpu_set_t own;
  CPU_ZERO(&own);
  sched_getaffinity(0, sizeof own, &own);
  std::string cpus;
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(processors); ++cpu) {
    if (!CPU_ISSET(cpu, &own)) continue;
    cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
    ++taken;
  }
  return RunChild({"/usr/bin/taskset", "-c", cpus, (fs::path(folder) / kToolName).string()},
                  folder);
}

// A folder of 100 saves of about 1 MiB converted on 1, 2, 4 and 8 processors
// in turn, round after round; and 8 saves of 16 MiB on 4, for the peak of
// the conversions in hand.
void RunWorkers(const Options& options) {
  const uint32_t usable = platform::UsableProcessors();
  std::vector<Input> saves;
  Files files;
  uint64_t payloads = 0;
  char name[32];
  for (uint32_t i = 0; i < 100; ++i) saves.push_back(MakeLarge(36 + i % 5, uint64_t{1} << 20));
  for (uint32_t i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "SAVE%03u.sav", i + 1);
    files.emplace_back(name, &saves[i].file);
    payloads += saves[i].payload.size();
  }
  const uint32_t counts[] = {1, 2, 4, 8};
  Samples runs[std::size(counts)];
  for (int round = 0; AnotherRound(round, 0, options.rounds, 0); ++round) {
    for (size_t k = 0; k < std::size(counts); ++k) {
      if (counts[k] > usable) continue;
      const std::string folder = GameFolder(options, "workers", files);
      const ChildResult run = RunPinned(folder, counts[k]);
      if (run.exitCode != 0) throw std::runtime_error("workers: the tool failed");
      runs[k].Add(run.seconds);
    }
  }
  std::printf(
      "\nFolder of 100 saves, versions 36 to 40, %.2f MiB of payloads, on 1 to 8 "
      "processors\n",
      static_cast<double>(payloads) / kMiB);
  const double targets[] = {1, 0.55, 0.30, 0.18};
  for (size_t k = 0; k < std::size(counts); ++k) {
    if (runs[k].empty()) {
      std::printf("  %u workers: skipped, %u processors here\n", counts[k], usable);
      continue;
    }
    const double ratio = PairedRatio(runs[k], runs[0]);
    std::printf("  %u worker%s %s ms, / one worker %.3f", counts[k], counts[k] == 1 ? " " : "s",
                Timing(runs[k]).c_str(), ratio);
    if (k >= 2) std::printf(" <= %.2f %s", targets[k], Verdict(ratio <= targets[k]));
    std::printf(" (%zu rounds)\n", runs[k].size());
  }

  if (usable < 4 || options.maxMiB < 16) return;
  std::vector<Input> large;
  Files largeFiles;
  uint64_t largest = 0;
  for (uint32_t i = 0; i < 8; ++i) large.push_back(MakeLarge(40, uint64_t{16} << 20));
  for (uint32_t i = 0; i < 8; ++i) {
    std::snprintf(name, sizeof name, "BIG%u.sav", i + 1);
    largeFiles.emplace_back(name, &large[i].file);
    largest = std::max<uint64_t>(largest, large[i].payload.size());
  }
  const ChildResult peak = RunPinned(GameFolder(options, "workers-large", largeFiles), 4);
  const double bound = 4 * 2.5 * static_cast<double>(largest) / kMiB + 16;
  std::printf("  8 saves of %.1f MiB payload on 4 workers: peak %.1f MiB <= %.1f %s\n",
              static_cast<double>(largest) / kMiB, static_cast<double>(peak.peakBytes) / kMiB,
              bound, Verdict(static_cast<double>(peak.peakBytes) / kMiB <= bound));
}

struct FlushedRun {
  ChildResult run;
  uint64_t flushes = 0;  // fsync and fdatasync calls, folders' included
};

// The tool's whole run in folder with the preload, each flush delayed by
// delayMicroseconds; nullopt when the preload did not load (a static tool).
std::optional<FlushedRun> RunFlushCounted(const Options& options, const std::string& folder,
                                          int64_t delayMicroseconds) {
  const fs::path log = fs::path(options.work) / "flushes.log";
  fs::remove(log);
  FlushedRun result;
  result.run = RunChild({(fs::path(folder) / kToolName).string()}, folder,
                        {"LD_PRELOAD=" + options.slowDisk, "SAVECONV_SLOW_DISK_LOG=" + log.string(),
                         "SAVECONV_SLOW_DISK_DELAY_US=" + std::to_string(delayMicroseconds)});
  if (result.run.exitCode != 0) throw std::runtime_error("slow disk: the tool failed");
  std::error_code error;
  result.flushes = fs::file_size(log, error);
  if (error) return std::nullopt;
  return result;
}

// Folders of 1 and 20 saves of about 1 MiB, each converted by the tool with
// every flush counted, undelayed and delayed in turn, each first every other
// round: how many flushes a run makes, and how much of it they are on a disk
// that takes tens of milliseconds for each.
void RunSlowDisk(const Options& options) {
  if (options.slowDisk.empty()) {
    std::printf("\n(no --slow-disk: slow-disk figure skipped)\n");
    return;
  }
  // LD_PRELOAD splits its list at these.
  if (options.slowDisk.find_first_of(" :") != std::string::npos) {
    throw std::runtime_error("slow disk: cannot preload " + options.slowDisk);
  }
  const uint32_t counts[] = {1, 20};
  std::vector<Input> saves;
  for (uint32_t i = 0; i < counts[std::size(counts) - 1]; ++i) {
    saves.push_back(MakeLarge(36 + i % 5, uint64_t{1} << 20));
  }
  Files files[std::size(counts)];
  uint64_t payloads[std::size(counts)] = {};
  char name[32];
  for (size_t k = 0; k < std::size(counts); ++k) {
    for (uint32_t i = 0; i < counts[k]; ++i) {
      std::snprintf(name, sizeof name, "SAVE%03u.sav", i + 1);
      files[k].emplace_back(name, &saves[i].file);
      payloads[k] += saves[i].payload.size();
    }
  }

  Samples undelayed[std::size(counts)], delayed[std::size(counts)];
  uint64_t fewest[std::size(counts)], most[std::size(counts)] = {};
  std::fill(std::begin(fewest), std::end(fewest), UINT64_MAX);
  for (int round = 0; AnotherRound(round, 0, options.rounds, 0); ++round) {
    for (size_t k = 0; k < std::size(counts); ++k) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool slow = (turn == 0) == (round % 2 == 1);
        const std::string folder = GameFolder(options, "slow-disk", files[k]);
        const std::optional<FlushedRun> run =
            RunFlushCounted(options, folder, slow ? kFlushDelayMicroseconds : 0);
        if (!run) {
          std::printf("\nSlow disk: skipped, the preload did not load into %s\n",
                      options.tool.c_str());
          return;
        }
        for (const auto& [fileName, bytes] : files[k]) {
          (void)bytes;
          if (FileVersion(folder + "/" + fileName) != 41) {
            throw std::runtime_error("slow disk: " + fileName + " was not converted");
          }
        }
        (slow ? delayed : undelayed)[k].Add(run->run.seconds);
        fewest[k] = std::min(fewest[k], run->flushes);
        most[k] = std::max(most[k], run->flushes);
      }
    }
  }

  const double delay = static_cast<double>(kFlushDelayMicroseconds) * 1e-6;
  std::printf(
      "\nSlow disk: folders of N saves of about 1 MiB, versions 36 to 40; every fsync and\n"
      "fdatasync of the tool's run counted in its process, then each made %.0f ms slower\n",
      delay * 1e3);
  std::printf("  %5s %8s %7s %14s %14s %14s %10s %7s %9s %6s\n", "saves", "payload", "flushes",
              "<= 2N + 6", "undelayed", "delayed", "delayed -", "flushes", "waits of", "rounds");
  std::printf("  %5s %8s %7s %14s %14s %14s %10s %7s %9s %6s\n", "N", "MiB", "", "", "ms spread",
              "ms spread", "undelayed", "x delay", "delayed", "");
  for (size_t k = 0; k < std::size(counts); ++k) {
    const uint64_t limit = 2 * uint64_t{counts[k]} + 6;
    char target[24];
    std::snprintf(target, sizeof target, "%llu %s", static_cast<unsigned long long>(limit),
                  Verdict(most[k] <= limit));
    const double waits = static_cast<double>(most[k]) * delay;
    std::printf("  %5u %8.2f %7llu %14s %14s %14s %10.1f %7.1f %7.1f %% %6zu\n", counts[k],
                static_cast<double>(payloads[k]) / kMiB, static_cast<unsigned long long>(most[k]),
                target, Timing(undelayed[k]).c_str(), Timing(delayed[k]).c_str(),
                PairedDifference(delayed[k], undelayed[k]) * 1e3, waits * 1e3,
                100 * waits / delayed[k].Median(), delayed[k].size());
    if (fewest[k] != most[k]) {
      std::printf("        (the runs made %llu to %llu flushes; judged on the most)\n",
                  static_cast<unsigned long long>(fewest[k]),
                  static_cast<unsigned long long>(most[k]));
    }
  }
}

// Each hostile file alone in a game folder: refused quickly, in little
// memory, and left as it was.
void RunHostile(const Options& options) {
  std::printf(
      "\nRefusals (the tool's whole run on the file alone; median time, largest peak of 7)\n");
  std::printf("  %-36s %5s %8s %9s\n", "file", "exit", "ms", "peak MiB");
  for (const Hostile& hostile : MakeHostile()) {
    std::string folder;
    ChildResult run;
    Samples times;
    for (int i = 0; i < 7; ++i) {
      folder = GameFolder(options, "hostile", {{hostile.fileName, &hostile.file}});
      const ChildResult again = RunTool(folder);
      times.Add(again.seconds);
      run.peakBytes = std::max(run.peakBytes, again.peakBytes);
      run.exitCode = again.exitCode;
    }
    run.seconds = times.Median();
    const auto after = platform::ReadWholeFile(folder + "/" + hostile.fileName);
    const bool refused =
        run.exitCode == hostile.expectedExitCode && after && *after == hostile.file;
    const double peak = static_cast<double>(run.peakBytes);
    const bool pass = refused && run.seconds < 0.020 && peak < 16 * kMiB;
    std::printf("  %-36s %5d %8.2f %9.2f  %s%s\n", hostile.name.c_str(), run.exitCode,
                run.seconds * 1e3, peak / kMiB, Verdict(pass),
                refused ? "" : " (not refused as expected)");
  }
}

int Benchmark(const Options& options) {
  std::vector<Row> rows;
  rows.push_back(MeasureInput(options, MakeTypical(1, 40), 0));
  rows.push_back(MeasureInput(options, MakeTypical(1, 41), 0));
  for (uint32_t version : {40u, 41u}) {
    for (uint64_t mib : {uint64_t{1}, uint64_t{4}, uint64_t{16}, uint64_t{64}}) {
      if (mib <= options.maxMiB)
        rows.push_back(MeasureInput(options, MakeLarge(version, mib << 20), mib));
    }
  }
  std::printf(
      "(a)  zlib alone: uncompress of the file's body + compress2 level 8 of the v41 body\n"
      "(a') floor: (a) + the file work no conversion can skip: its backup copy, flushed\n"
      "     with its folder; reading the file; writing the new one to a temporary file,\n"
      "     flushed, renamed over the old\n"
      "(b)  the same backup, then LoadSave + WriteSave;  (c) DecodeSave + EncodeSave in memory\n"
      "(d)  the tool's whole run converting the file alone in a game folder: start, backup,\n"
      "     record, conversion;  (e) the same by the earlier build (--against)\n"
      "Medians of %d or more rounds of them all in turn; spread = (slowest - fastest) / median;\n"
      "a ratio is the median of the ratios of each round's pair\n"
      "peak: resident memory of the tool converting the file alone\n\n",
      options.rounds);
  PrintRows(rows);
  PrintWholeRuns(rows);
  PrintTargets(rows);
  if (options.tool.empty()) {
    std::printf("\n(no --tool: peak memory, folder and refusal figures skipped)\n");
    return failures == 0 ? 0 : 1;
  }
  RunFolder(options);
  RunWorkers(options);
  RunSlowDisk(options);
  RunHostile(options);
  return failures == 0 ? 0 : 1;
}

// --measure RESULT FILE ROUNDS RUN EARLIER: the figures of one save file;
// RUN and EARLIER are the game folders of the whole runs, empty for none.
void MeasureMode(const std::string& resultPath, const std::string& path, int rounds,
                 const WholeRuns& runs) {
  const Input input = InputFromFile(path, ReadFile(path));
  const fs::path backups = fs::path(path).parent_path() / "Backup01";
  fs::create_directories(backups);
  std::ofstream out(resultPath);
  WriteFigures(out, Measure(input, path, backups.string(), runs, rounds));
}

// --folder-floor RESULT DIR: the floor (a') of every save of the folder in
// one pass, as the tool makes it: the backup of them all, flushed, then each
// read, inflated, deflated and put in place. Timed once; the caller runs it
// round after round.
void FolderFloorMode(const std::string& resultPath, const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".sav") names.push_back(entry.path().filename().string());
  }
  std::vector<Input> saves;
  std::vector<std::vector<uint8_t>> outputs;
  for (const std::string& name : names) {
    saves.push_back(InputFromFile(name, ReadFile(dir + "/" + name)));
    outputs.push_back(Converted(saves.back()));
  }
  std::vector<ZlibWork> work;
  for (size_t i = 0; i < saves.size(); ++i) work.emplace_back(saves[i], outputs[i]);

  const fs::path game = fs::path(dir).parent_path() / "folder-floor";
  fs::remove_all(game);
  fs::create_directories(game);
  for (size_t i = 0; i < names.size(); ++i) WriteFile((game / names[i]).string(), saves[i].file);
  const fs::path backups = game / "Backup01";

  const double backup = Seconds([&] {
    fs::create_directory(backups);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((game / name).string());
    BackUp(paths, backups.string());
  });
  double read = 0, zlib = 0, replace = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = (game / names[i]).string();
    std::optional<std::vector<uint8_t>> file;
    read += Seconds([&] { file = platform::ReadWholeFile(path); });
    if (!file) throw std::runtime_error("cannot read " + path);
    zlib += Seconds([&] { work[i].Run(*file); });
    replace += Seconds([&] {
      file.reset();
      work[i].PutInPlace(path);
    });
  }
  std::ofstream(resultPath) << backup << ' ' << read << ' ' << zlib << ' ' << replace << '\n';
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--tool") {
      options.tool = fs::absolute(argv[i + 1]).string();
    } else if (arg == "--against") {
      options.against = fs::absolute(argv[i + 1]).string();
    } else if (arg == "--slow-disk") {
      options.slowDisk = fs::absolute(argv[i + 1]).string();
    } else if (arg == "--max-mib") {
      options.maxMiB = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (arg == "--rounds") {
      options.rounds = std::atoi(argv[i + 1]);
      if (options.rounds < 1) return false;
    } else if (arg == "--work") {
      options.work = argv[i + 1];
    } else {
      return false;
    }
  }
  // The earlier build's runs are paired with the tool's.
  return options.against.empty() || !options.tool.empty();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    platform::InitHeap();  // every figure with the heap the tool runs with
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 7 && mode == "--measure") {
      MeasureMode(argv[2], argv[3], std::atoi(argv[4]), {argv[5], argv[6]});
      return 0;
    }
    if (argc == 4 && mode == "--folder-floor") {
      FolderFloorMode(argv[2], argv[3]);
      return 0;
    }
    if (argc == 5 && mode == "--make-input") {
      const Input input =
          MakeLarge(static_cast<uint32_t>(std::stoul(argv[2])), std::stoull(argv[3]) << 20);
      WriteFile(argv[4], input.file);
      return 0;
    }
    StartLauncher();
    Options options;
    if (!ParseOptions(argc, argv, options)) {
      std::fprintf(stderr,
                   "usage: saveconv_bench [--tool PATH [--against PATH] [--slow-disk PATH]] "
                   "[--max-mib N] [--rounds N] [--work DIR]\n"
                   "       saveconv_bench --make-input VERSION MIB FILE\n");
      return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root = options.work.empty() ? (tmp ? tmp : "/tmp") : options.work;
    std::string scratch = (root / "saveconv-bench-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) throw std::runtime_error("no scratch folder");
    options.work = scratch;
    const int status = Benchmark(options);
    fs::remove_all(options.work);
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saveconv_bench: %s\n", error.what());
    return 2;
  }
}
