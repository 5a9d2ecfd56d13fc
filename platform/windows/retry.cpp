/*
 * Sorts the codes of failed calls into those Retrying waits out and those it returns at once.
 */
#include "platform/windows/retry.h"

namespace platform::windows {

bool MayClear(DWORD error, Waits waits) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return true;
    case ERROR_ACCESS_DENIED:
      return waits == Waits::kSharingAndAccess;
    // A missing file, for one, is reported without any wait.
    default:
      return false;
  }
}

}  // namespace platform::windows
