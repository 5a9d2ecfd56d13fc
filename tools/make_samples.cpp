// Fills a folder with sample saves, one per format version:
//   make_samples DIR [--versions A-B] [--seed S] [--scale N] [--stored]
// Prints one line per file: its name, format version and size in bytes. Every
// argument is read before anything is made, so a wrong one makes nothing.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/samples/samples.h"

namespace {

constexpr char kUsage[] =
    "usage: make_samples DIR [--versions A-B] [--seed S] [--scale N] [--stored]\n"
    "Writes DIR/save_vNN.sav, one sample save per format version, and prints\n"
    "each file's name, format version and size in bytes.\n"
    "  --versions A-B  format versions to write (default 0-41; A alone: one)\n"
    "  --seed S        content seed (default 1)\n"
    "  --scale N       body about N times a typical save's (default 1)\n"
    "  --stored        versions 39 and later without compression\n"
    "  -h, --help      this text; writes nothing\n";

// Exit code 2 marks wrong arguments, apart from the 1 that a failure while making the files
// returns; the text goes to stderr, as stdout carries the file list.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Takes plain decimal digits only: the check comes first because strtoull itself would accept
// leading spaces and a sign. A number too long for strtoull comes back as its maximum, so the
// range check refuses it too, as it does 4294967296. On false, out keeps its value.
bool ParseNumber(const std::string& text, uint32_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (value > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir;
  uint32_t first = 0, last = 41, seed = 1, scale = 1;
  bool stored = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches none of its branches and ends in the one
    // for unknown options.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--stored") {
      stored = true;
    } else if (arg == "--versions" && hasValue) {
      const std::string range = argv[++i];
      const size_t dash = range.find('-');
      // Without a dash, substr takes the whole text, so "7" gives 7 to 7 and "38-40" gives 38 to
      // 40. "-5" and "5-" leave one side empty, which ParseNumber refuses.
      if (!ParseNumber(range.substr(0, dash), first)) return Usage();
      last = first;
      if (dash != std::string::npos && !ParseNumber(range.substr(dash + 1), last)) return Usage();
      if (first > last || last > 41) return Usage();
    } else if (arg == "--seed" && hasValue) {
      if (!ParseNumber(argv[++i], seed)) return Usage();
    } else if (arg == "--scale" && hasValue) {
      if (!ParseNumber(argv[++i], scale) || scale == 0) return Usage();
    } else if (arg.empty() || arg[0] == '-' || !dir.empty()) {
      // An option it does not know, or a second folder: nothing is made.
      return Usage();
    } else {
      dir = arg;
    }
  }
  if (dir.empty()) return Usage();

  try {
    std::filesystem::create_directories(dir);
    // One document serves every version, so the files of a run share their content and differ in
    // layout.
    const samples::Document doc = samples::MakeDocument(seed, samples::Scaled(scale));
    for (uint32_t version = first; version <= last; ++version) {
      const auto file = samples::EncodeFile(samples::EncodePayload(doc, version), !stored);
      char name[32];
      std::snprintf(name, sizeof name, "save_v%02u.sav", static_cast<unsigned>(version));
      std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()),
                static_cast<std::streamsize>(file.size()));
      // Closing flushes what is still buffered, so the check after it catches a failed open, write
      // or flush alike. Files finished before the failure stay in the folder.
      out.close();
      if (!out) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", (dir / name).string().c_str());
        return 1;
      }
      std::printf("%s %u %llu\n", name, static_cast<unsigned>(version),
                  static_cast<unsigned long long>(file.size()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
