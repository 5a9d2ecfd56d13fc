/*
 * Counts the calling thread's affinity mask; a kernel mask wider than cpu_set_t fails, giving 1.
 */
#include <sched.h>

#include "platform/platform.h"

namespace platform {

uint32_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

}  // namespace platform
