// Writes the fuzzer's seed corpus into DIR: small sample saves of every
// format version, with legacy objects where the version has them, in the
// compressed and the stored layout from version 39 on.
//   make_seeds DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/samples/samples.h"

namespace {

// Few elements of each kind: short inputs run fast and mutate well.
samples::Size Tiny() {
  samples::Size size;
  size.stores = 2;
  size.values = 2;
  size.arrays = 1;
  size.arrayLength = 2;
  size.objects = 2;
  size.actions = 6;
  size.events = 2;
  size.listLength = 2;
  size.textLength = 3;
  return size;
}

samples::Size Small() {
  samples::Size size;
  size.stores = 3;
  size.values = 6;
  size.arrays = 2;
  size.arrayLength = 4;
  size.objects = 3;
  size.actions = 17;
  size.events = 4;
  size.listLength = 3;
  size.textLength = 5;
  return size;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  try {
    std::filesystem::create_directories(dir);
    struct Kind {
      const char* name;
      samples::Size size;
      uint32_t seeds;
    };
    const Kind kinds[] = {{"tiny", Tiny(), 3}, {"small", Small(), 1}};
    for (const Kind& kind : kinds) {
      for (uint32_t seed = 1; seed <= kind.seeds; ++seed) {
        const samples::Document doc = samples::MakeDocument(seed, kind.size);
        for (uint32_t version = 0; version <= 41; ++version) {
          const std::vector<uint8_t> payload = samples::EncodePayload(doc, version);
          for (bool compressed : {true, false}) {
            if (!compressed && version < 39) continue;  // one layout only
            char name[64];
            std::snprintf(name, sizeof name, "%s_s%u_v%02u%s.sav", kind.name,
                          static_cast<unsigned>(seed), static_cast<unsigned>(version),
                          compressed ? "" : "_stored");
            if (!Write(dir / name, samples::EncodeFile(payload, compressed))) {
              std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).string().c_str());
              return 1;
            }
          }
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
