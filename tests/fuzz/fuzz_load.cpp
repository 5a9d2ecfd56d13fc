// libFuzzer target: the bytes are a save file; every check of load_check.h
// must hold, else the run stops with the fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/load_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing the code under test prints may flood the fuzzer's own output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const LoadCheck check = CheckSaveImage(std::vector<uint8_t>(data, data + size));
  if (!check.fault.empty()) {
    std::fprintf(stderr, "fuzz_load: %s\n", check.fault.c_str());
    std::abort();
  }
  return 0;
}
