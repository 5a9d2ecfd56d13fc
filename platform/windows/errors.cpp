#include <windows.h>

#include "platform/system_codes.h"

namespace platform {
Cause CauseOfSystemCode(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Cause::kDiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Cause::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return Cause::kNoPermission;
    case ERROR_DIRECTORY:
    case ERROR_INVALID_FUNCTION:
      return Cause::kNotRegularFile;
    default:
      return Cause::kOther;
  }
}

int LastSystemCode() { return static_cast<int>(GetLastError()); }

}  // namespace platform
