/*
 * Builds FileError, taking the cause from the system code unless the caller names one.
 */
#include "platform/system_codes.h"

namespace platform {

// The base is initialized first, so its message copies call and path before they are moved.
FileError::FileError(std::string call, std::string path, int code, Cause cause)
    : std::system_error(code, std::system_category(), call + " " + path),
      call_(std::move(call)),
      path_(std::move(path)),
      cause_(cause) {}

FileError::FileError(std::string call, std::string path, int code)
    : FileError(std::move(call), std::move(path), code, CauseOfSystemCode(code)) {}

FileError FileError::NotRegularFile(std::string call, std::string path) {
  return FileError(std::move(call), std::move(path), 0, Cause::kNotRegularFile);
}

void ThrowLastError(const char* call, const std::string& path) {
  // Read before FileError's strings are built, since that could overwrite it.
  const int code = LastSystemCode();
  throw FileError(call, path, code);
}

}  // namespace platform
