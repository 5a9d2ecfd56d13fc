#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {

Cause CauseOfError(int code) {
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

}  // namespace

FileError::FileError(std::string call, std::string path, int code, Cause cause)
    : std::system_error(code, std::system_category(), call + " " + path),
      call_(std::move(call)),
      path_(std::move(path)),
      cause_(cause) {}

FileError::FileError(std::string call, std::string path, int code)
    : FileError(std::move(call), std::move(path), code, CauseOfError(code)) {}

FileError FileError::NotRegularFile(std::string call, std::string path) {
  return FileError(std::move(call), std::move(path), static_cast<int>(ERROR_INVALID_FUNCTION),
                   Cause::kNotRegularFile);
}

void ThrowLastError(const char* call, const std::string& path) {
  const DWORD code = GetLastError();
  throw FileError(call, path, static_cast<int>(code));
}

}  // namespace platform
