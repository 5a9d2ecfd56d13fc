#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/common.h"

namespace platform::posix {

// Another program may hold a file for a moment (EBUSY, ETXTBSY); those
// refusals are tried again after each of the shared waits. Anything else
// (EACCES, EPERM, EROFS, ...) does not clear by waiting and fails at once.
template <typename Call>
int RetryWhileBusy(Call call) {
  for (const uint32_t wait : common::kBusyWaitsMs) {
    const int result = call();
    if (result >= 0 || (errno != EBUSY && errno != ETXTBSY)) return result;
    timespec pause{0, static_cast<long>(wait) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return call();
}

}  // namespace platform::posix
