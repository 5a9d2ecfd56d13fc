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
  Figures& f = row.figures;
  if (!(result >> f.zlib >> f.convert >> f.codec >> f.outputPayloadBytes)) {
    throw std::runtime_error(input.name + ": no figures");
  }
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

void PrintRows(const std::vector<Row>& rows) {
  std::printf("%-16s %9s %10s %11s %10s %6s %6s %8s %9s %8s\n", "input", "payload", "(a) zlib",
              "(b) convert", "(c) codec", "b/a", "c/a", "(c)", "peak", "peak/");
  std::printf("%-16s %9s %10s %11s %10s %6s %6s %8s %9s %8s\n", "", "MiB", "ms", "ms", "ms", "",
              "%", "MiB/s", "MiB", "payload");
  for (const Row& row : rows) {
    const Figures& f = row.figures;
    const double payload = static_cast<double>(row.payloadBytes);
    std::printf("%-16s %9.3f %10.2f %11.2f %10.2f %6.3f %6.2f %8.0f", row.name.c_str(),
                payload / kMiB, f.zlib * 1e3, f.convert * 1e3, f.codec * 1e3, f.convert / f.zlib,
                100 * f.codec / f.zlib, payload / kMiB / f.codec);
    if (row.run) {
      const double peak = static_cast<double>(row.run->peakBytes);
      std::printf(" %9.1f %8.2f", peak / kMiB, peak / payload);
    }
    std::printf("\n");
  }
}

void PrintTargets(const std::vector<Row>& rows) {
  std::printf("\nTargets\n");
  for (const Row& row : rows) {
    if (!row.large) continue;
    const Figures& f = row.figures;
    std::printf("  %-12s (b)/(a) %.3f <= 1.10 %s;  (c)/(a) %.2f %% <= 5 %% %s", row.name.c_str(),
                f.convert / f.zlib, Verdict(f.convert / f.zlib <= 1.10), 100 * f.codec / f.zlib,
                Verdict(f.codec / f.zlib <= 0.05));
    if (row.run) {
      const double limit = 3.0 * static_cast<double>(row.payloadBytes) + 16 * kMiB;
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
    auto perMiB = [](const Row& row, double seconds) {
      return seconds * 1e3 / (static_cast<double>(row.payloadBytes) / kMiB);
    };
    const double small = perMiB(*smallest, smallest->figures.convert);
    const double big = perMiB(*largest, largest->figures.convert);
    const double ratio = big > small ? big / small : small / big;
    std::printf("  v%u (b) per MiB: %.2f ms (%s), %.2f ms (%s): %.3fx <= 1.3x %s\n", version, small,
                smallest->name.c_str(), big, largest->name.c_str(), ratio, Verdict(ratio <= 1.3));
  }
}

// 200 typical saves of every version in turn, converted by the tool with
// their backup, against the sum of their zlib floors and copying them.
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

  // The floor and the tool's whole run in turn, round after round; the best
  // of each.
  double zlib = 1e9, copy = 1e9, replace = 1e9, convert = 1e9;
  std::string folder;
  for (int round = 0; round < 5; ++round) {
    double roundZlib = 0, roundCopy = 0, roundReplace = 0;
    std::ifstream result = RunSelf(options, {"--folder-floor", source});
    if (!(result >> roundZlib >> roundCopy >> roundReplace)) {
      throw std::runtime_error("folder: no figures");
    }
    zlib = std::min(zlib, roundZlib);
    copy = std::min(copy, roundCopy);
    replace = std::min(replace, roundReplace);
    folder = GameFolder(options, "folder", files);
    const ChildResult run = RunTool(folder);
    if (run.exitCode != 0) throw std::runtime_error("folder: the tool failed");
    convert = std::min(convert, run.seconds);
  }
  for (const auto& [fileName, bytes] : files) {
    (void)bytes;
    if (FileVersion(folder + "/" + fileName) != 41 ||
        !fs::exists(fs::path(folder) / "Backup01" / fileName)) {
      throw std::runtime_error("folder: " + fileName + " was not converted with its backup");
    }
  }

  const double floor = zlib + copy;
  std::printf("\nFolder of %u typical saves, versions 0 to 41 in turn, %.2f MiB of files\n",
              kFolderSaves, fileBytes / kMiB);
  std::printf("  zlib floors %.1f ms + copying %.1f ms = %.1f ms; the tool's whole run %.1f ms\n",
              zlib * 1e3, copy * 1e3, floor * 1e3, convert * 1e3);
  std::printf("  run / floor %.3f <= 1.2 %s\n", convert / floor, Verdict(convert / floor <= 1.2));
  std::printf(
      "  not in the floor: putting each converted file in place (temporary file, flushed to\n"
      "  disk, renamed) takes %.1f ms; run / (floor + that) %.3f\n",
      replace * 1e3, convert / (floor + replace));
}

// Each hostile file alone in a game folder: refused quickly, in little
// memory, and left as it was.
void RunHostile(const Options& options) {
  std::printf(
      "\nRefusals (the tool's whole run on the file alone; best time, largest peak of 5)\n");
  std::printf("  %-36s %5s %8s %9s\n", "file", "exit", "ms", "peak MiB");
  for (const Hostile& hostile : MakeHostile()) {
    std::string folder;
    ChildResult run;
    for (int i = 0; i < 5; ++i) {
      folder = GameFolder(options, "hostile", {{hostile.fileName, &hostile.file}});
      const ChildResult again = RunTool(folder);
      if (i == 0 || again.seconds < run.seconds) run.seconds = again.seconds;
      run.peakBytes = std::max(run.peakBytes, again.peakBytes);
      run.exitCode = again.exitCode;
    }
    const auto after = platform::ReadWholeFile(folder + "/" + hostile.fileName);
    const bool refused =
        run.exitCode == hostile.expectedExitCode && after && *after == hostile.file;
    const bool pass = refused && run.seconds < 0.020 && run.peakBytes < 16 * kMiB;
    std::printf("  %-36s %5d %8.2f %9.2f  %s%s\n", hostile.name.c_str(), run.exitCode,
                run.seconds * 1e3, run.peakBytes / kMiB, Verdict(pass),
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
      "(a) zlib floor: uncompress of the file's body + compress2 level 8 of the v41 body\n"
      "(b) LoadSave + WriteSave to a file;  (c) DecodeSave + EncodeSave in memory\n"
      "peak: resident memory of the tool converting the file alone\n\n");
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

// --measure FILE RESULT: the three figures of one save file.
void MeasureMode(const std::string& path, const std::string& resultPath) {
  const Input input = InputFromFile(path, ReadFile(path));
  const Figures f = Measure(input, (fs::path(path).parent_path() / "convert.sav").string());
  std::ofstream(resultPath) << f.zlib << ' ' << f.convert << ' ' << f.codec << ' '
                            << f.outputPayloadBytes << '\n';
}

// --folder-floor DIR RESULT: the zlib floors of every save of the folder in
// one pass, as the tool makes it, and copying them all.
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
  const double zlib = BestOf([&] {
    for (ZlibWork& w : work) w.Run();
  });

  // Copying the files as the backup does, into a fresh folder each time.
  const fs::path copies = fs::path(dir).parent_path() / "folder-copies";
  const double copy = BestOf(
      [&] {
        fs::remove_all(copies);
        fs::create_directories(copies);
      },
      [&] {
        for (const std::string& name : names) {
          platform::CopyFileReplacing(dir + "/" + name, (copies / name).string());
        }
      });

  // Not in the floor, shown beside it: each converted file put in place of
  // its old one as the tool must (temporary file, flushed to disk, renamed).
  std::vector<std::vector<uint8_t>> images;
  for (const std::vector<uint8_t>& output : outputs) images.push_back(FileFromPayload(output));
  const double replace = BestOf(
      [&] {
        fs::remove_all(copies);
        fs::create_directories(copies);
        for (size_t i = 0; i < names.size(); ++i)
          WriteFile((copies / names[i]).string(), saves[i].file);
      },
      [&] {
        for (size_t i = 0; i < names.size(); ++i) {
          if (!platform::ReplaceFile((copies / names[i]).string(), images[i]))
            throw std::runtime_error("cannot replace " + names[i]);
        }
      });
  std::ofstream(resultPath) << zlib << ' ' << copy << ' ' << replace << '\n';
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
