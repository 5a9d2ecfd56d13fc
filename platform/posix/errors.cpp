/*
 * Turns errno values into FileError exceptions that carry the failed call, its path and a broad
 * Cause. ThrowLastError supplies errno, and CauseOfErrno picks the cause.
 */
#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

Cause CauseOfErrno(int code) {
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

}  // namespace

// The base is initialised first, so the message is built before call and path are moved from.
FileError::FileError(std::string call, std::string path, int code, Cause cause)
    : std::system_error(code, std::system_category(), call + " " + path),
      call_(std::move(call)),
      path_(std::move(path)),
      cause_(cause) {}

FileError::FileError(std::string call, std::string path, int code)
    : FileError(std::move(call), std::move(path), code, CauseOfErrno(code)) {}

// EINVAL is what open(2) and friends say of a file type they cannot use.
FileError FileError::NotRegularFile(std::string call, std::string path) {
  // The cause is given outright, as CauseOfErrno would make kOther of EINVAL.
  return FileError(std::move(call), std::move(path), EINVAL, Cause::kNotRegularFile);
}

void ThrowLastError(const char* call, const std::string& path) {
  // Copied before the strings are built, since that work may change errno.
  const int code = errno;
  throw FileError(call, path, code);
}

}  // namespace platform
