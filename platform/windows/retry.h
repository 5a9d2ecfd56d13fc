#pragma once

#include <windows.h>

#include "platform/common.h"

namespace platform::windows {

// Another program (a virus scanner, the search indexer, a sync client) may
// hold a file for a moment. What refused tells whether waiting can help: a
// sharing or lock violation clears when the holder lets go, on any call; an
// access denial clears only on the move into place, where a scanner may hold
// the fresh file open without sharing deletion. A read-only file, a file the
// user may not read or a folder refuse for good and are not waited for.
enum class Waits { kSharing, kSharingAndAccess };

bool MayClear(DWORD error, Waits waits);

// Runs attempt (NO_ERROR on success, else the system's code, read at the
// failing call) again after each of the shared waits while its refusal may
// clear. Gives the last attempt's code.
template <typename Attempt>
DWORD Retrying(Waits waits, Attempt attempt) {
  for (const uint32_t wait : common::kBusyWaitsMs) {
    const DWORD error = attempt();
    if (error == NO_ERROR || !MayClear(error, waits)) return error;
    Sleep(wait);
  }
  return attempt();
}

}  // namespace platform::windows
