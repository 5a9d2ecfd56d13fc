/*
 * Sorts errno values into a few causes, with kOther for the rest; LastSystemCode has to be called
 * before another system call can overwrite errno.
 */
#include <cerrno>

#include "platform/system_codes.h"

namespace platform {
Cause CauseOfSystemCode(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Cause::kDiskFull;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return Cause::kInUse;
    case EACCES:
    case EPERM:
    case EROFS:
      return Cause::kNoPermission;
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return Cause::kNotRegularFile;
    default:
      return Cause::kOther;
  }
}

int LastSystemCode() { return errno; }

}  // namespace platform
