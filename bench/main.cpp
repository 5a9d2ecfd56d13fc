// Benchmark of the converter against the zlib work the format requires:
//   saveconv_bench [--tool PATH] [--max-mib N] [--work DIR]
// --tool names the saveconv executable, run in scratch folders for the peak
// memory, folder and refusal figures (skipped without it); --max-mib caps the
// large bodies (default 64); --work holds the scratch folder (default $TMPDIR
// or /tmp). Prints one table and the targets, each pass or miss; the exit
// code is 1 when a target is missed.
//
// Each input is measured in a fresh process of this program (modes
// --measure and --folder-floor), so that no run inherits the heap of the
// inputs made before it, as the tool itself never does.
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
constexpr const char* kToolName = "saveconv";

struct Options {
  std::string tool;
  uint64_t maxMiB = 64;
  std::string work;
};

struct Row {
  std::string name;
  uint32_t version = 0;
  uint64_t payloadBytes = 0;
  bool large = false;
  Figures figures;
  std::optional<ChildResult> run;  // the whole conversion by the tool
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
  return (*bytes)[2] | (*bytes)[3] << 8 | (*bytes)[4] << 16 | uint32_t{(*bytes)[5]} << 24;
}

// Runs this program in one of its measuring modes; the figures come back
// through a file.
std::ifstream RunSelf(const Options& options, const std::vector<std::string>& args) {
  const std::string result = (fs::path(options.work) / "result.txt").string();
  std::vector<std::string> argv = {fs::read_symlink("/proc/self/exe").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(result);
  if (RunChild(argv, options.work).exitCode != 0) throw std::runtime_error("measuring failed");
  return std::ifstream(result);
}

using Files = std::vector<std::pair<std::string, const std::vector<uint8_t>*>>;

// A new, empty scratch folder holding the files and, with --tool, a copy of
// the tool (which works on the folder that holds it).
std::string GameFolder(const Options& options, const std::string& name, const Files& files) {
  const fs::path folder = fs::path(options.work) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  if (!options.tool.empty()) fs::copy_file(options.tool, folder / kToolName);
  for (const auto& [fileName, bytes] : files) WriteFile((folder / fileName).string(), *bytes);
  return folder.string();
}

ChildResult RunTool(const std::string& folder) {
  return RunChild({(fs::path(folder) / kToolName).string()}, folder);
}

Row MeasureInput(const Options& options, const Input& input, bool large) {
  Row row;
  row.name = input.name;
  row.version = input.version;
  row.payloadBytes = input.payload.size();
  row.large = large;
  const std::string folder = GameFolder(options, "input", {{"input.sav", &input.file}});
  std::ifstream result = RunSelf(options, {"--measure", folder + "/input.sav"});
  if (!ReadFigures(result, row.figures)) throw std::runtime_error(input.name + ": no figures");
  if (!options.tool.empty()) {
    // The tool converts the file alone: its peak memory.
    const std::string game = GameFolder(options, "peak", {{"large.sav", &input.file}});
    row.run = RunTool(game);
    if (row.run->exitCode != 0 || FileVersion(game + "/large.sav") != 41) {
      throw std::runtime_error(input.name + ": the tool did not convert it");
    }
  }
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
  std::printf("%-14s %8s %14s %14s %14s %13s %6s %5s %6s %7s %7s\n", "input", "payload", "(a) zlib",
              "(a') floor", "(b) convert", "(c) codec", "b/a'", "c/a", "(c)", "peak", "peak/");
  std::printf("%-14s %8s %14s %14s %14s %13s %6s %5s %6s %7s %7s\n", "", "MiB", "ms spread",
              "ms spread", "ms spread", "ms spread", "", "%", "MiB/s", "MiB", "payload");
  for (const Row& row : rows) {
    const Figures& f = row.figures;
    const double payload = static_cast<double>(row.payloadBytes);
    std::printf("%-14s %8.3f %14s %14s %14s %13s %6.3f %5.2f %6.0f", row.name.c_str(),
                payload / kMiB, Timing(f.zlib).c_str(), Timing(f.floor).c_str(),
                Timing(f.convert).c_str(), Timing(f.codec).c_str(),
                f.convert.Median() / f.floor.Median(), 100 * f.codec.Median() / f.zlib.Median(),
                payload / kMiB / f.codec.Median());
    if (row.run) {
      const double peak = static_cast<double>(row.run->peakBytes);
      std::printf(" %7.1f %7.2f", peak / kMiB, peak / payload);
    }
    std::printf("\n");
  }
}

void PrintTargets(const std::vector<Row>& rows) {
  std::printf("\nTargets (medians)\n");
  for (const Row& row : rows) {
    if (!row.large) continue;
    const Figures& f = row.figures;
    const double ratio = f.convert.Median() / f.floor.Median();
    const double codec = f.codec.Median() / f.zlib.Median();
    std::printf("  %-12s (b)/(a') %.3f <= 1.05 %s;  (c)/(a) %.2f %% <= 5 %% %s", row.name.c_str(),
                ratio, Verdict(ratio <= 1.05), 100 * codec, Verdict(codec <= 0.05));
    if (row.run) {
      const double limit = 2.5 * static_cast<double>(row.payloadBytes) + 16 * kMiB;
      const double peak = static_cast<double>(row.run->peakBytes);
      std::printf(";  peak %.1f <= %.1f MiB %s", peak / kMiB, limit / kMiB, Verdict(peak <= limit));
    }
    std::printf("\n");
  }
  // Linear growth: cost per MiB of payload, smallest against largest body.
  for (uint32_t version : {40u, 41u}) {
    const Row* smallest = nullptr;
    const Row* largest = nullptr;
    for (const Row& row : rows) {
      if (!row.large || row.version != version) continue;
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
  for (int round = 0; AnotherRound(round, 0, kMinRounds, 0); ++round) {
    double roundBackup = 0, roundRead = 0, roundZlib = 0, roundReplace = 0;
    std::ifstream result = RunSelf(options, {"--folder-floor", source});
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

  const double ratio = convert.Median() / floor.Median();
  std::printf("\nFolder of %u typical saves, versions 0 to 41 in turn, %.2f MiB of files\n",
              kFolderSaves, static_cast<double>(fileBytes) / kMiB);
  std::printf(
      "  floor (a') summed %s ms (backup copies flushed %.1f, reading %.1f, zlib %.1f,\n"
      "  putting in place %.1f); the tool's whole run %s ms\n",
      Timing(floor).c_str(), backup.Median() * 1e3, read.Median() * 1e3, zlib.Median() * 1e3,
      replace.Median() * 1e3, Timing(convert).c_str());
  std::printf("  run / floor %.3f <= 1.2 %s\n", ratio, Verdict(ratio <= 1.2));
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
  rows.push_back(MeasureInput(options, MakeTypical(1, 40), false));
  rows.push_back(MeasureInput(options, MakeTypical(1, 41), false));
  for (uint32_t version : {40u, 41u}) {
    for (uint64_t mib : {1, 4, 16, 64}) {
      if (mib <= options.maxMiB)
        rows.push_back(MeasureInput(options, MakeLarge(version, mib << 20), true));
    }
  }
  std::printf(
      "(a)  zlib alone: uncompress of the file's body + compress2 level 8 of the v41 body\n"
      "(a') floor: (a) + the file work no conversion can skip: its backup copy, flushed\n"
      "     with its folder; reading the file; writing the new one to a temporary file,\n"
      "     flushed, renamed over the old\n"
      "(b)  the same backup, then LoadSave + WriteSave;  (c) DecodeSave + EncodeSave in memory\n"
      "Medians of %d or more rounds of the four in turn; spread = (slowest - fastest) / median\n"
      "peak: resident memory of the tool converting the file alone\n\n",
      kMinRounds);
  PrintRows(rows);
  PrintTargets(rows);
  if (options.tool.empty()) {
    std::printf("\n(no --tool: peak memory, folder and refusal figures skipped)\n");
    return failures == 0 ? 0 : 1;
  }
  RunFolder(options);
  RunHostile(options);
  return failures == 0 ? 0 : 1;
}

// --measure FILE RESULT: the four figures of one save file.
void MeasureMode(const std::string& path, const std::string& resultPath) {
  const Input input = InputFromFile(path, ReadFile(path));
  const fs::path backups = fs::path(path).parent_path() / "Backup01";
  fs::create_directories(backups);
  std::ofstream out(resultPath);
  WriteFigures(out, Measure(input, path, backups.string()));
}

// --folder-floor DIR RESULT: the floor (a') of every save of the folder in
// one pass, as the tool makes it: the backup of them all, flushed, then each
// read, inflated, deflated and put in place. Timed once; the caller runs it
// round after round.
void FolderFloorMode(const std::string& dir, const std::string& resultPath) {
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
    } else if (arg == "--max-mib") {
      options.maxMiB = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (arg == "--work") {
      options.work = argv[i + 1];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    platform::InitHeap();  // every figure with the heap the tool runs with
    if (argc == 4 && std::string(argv[1]) == "--measure") {
      MeasureMode(argv[2], argv[3]);
      return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--folder-floor") {
      FolderFloorMode(argv[2], argv[3]);
      return 0;
    }
    StartLauncher();
    Options options;
    if (!ParseOptions(argc, argv, options)) {
      std::fprintf(stderr, "usage: saveconv_bench [--tool PATH] [--max-mib N] [--work DIR]\n");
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
