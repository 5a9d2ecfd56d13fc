#include <windows.h>

#include <bit>

#include "platform/platform.h"

namespace platform {

// The process's affinity mask, which start /affinity and a job object's
// limit narrow; within one processor group, as the process runs in one.
uint32_t UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<uint32_t>(std::popcount(static_cast<uint64_t>(process)));
}

}  // namespace platform
