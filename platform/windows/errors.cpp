#include <windows.h>

#include "platform/system_codes.h"

namespace platform {
namespace {

// A storage quota (a share's, a cloud folder's) used up; MinGW's headers
// lack its name.
constexpr DWORD kDiskQuotaExceeded = 1295;

}  // namespace

// ERROR_INVALID_FUNCTION is a call the device or file system does not
// support, which says nothing of the file: the call and its code tell it.
Cause CauseOfSystemCode(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return Cause::kDiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Cause::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return Cause::kNoPermission;
    case ERROR_DIRECTORY:
      return Cause::kNotRegularFile;
    default:
      return Cause::kOther;
  }
}

int LastSystemCode() { return static_cast<int>(GetLastError()); }

}  // namespace platform
