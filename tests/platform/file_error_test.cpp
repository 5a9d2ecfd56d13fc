#include <gtest/gtest.h>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

using platform::Cause;

// What the person is told of a failed call follows from the system's code
// alone: a code that does not say is no guess at one that does.
TEST(FileError, EachSystemCodeMeansWhatThePersonIsTold) {
  const struct {
    const char* label;
    int code;
    Cause cause;
  } cases[] = {
#ifdef _WIN32
      {"disk full", ERROR_DISK_FULL, Cause::kDiskFull},
      {"handle disk full", ERROR_HANDLE_DISK_FULL, Cause::kDiskFull},
      {"over the quota", 1295, Cause::kDiskFull},  // ERROR_DISK_QUOTA_EXCEEDED
      {"sharing violation", ERROR_SHARING_VIOLATION, Cause::kInUse},
      {"lock violation", ERROR_LOCK_VIOLATION, Cause::kInUse},
      {"access denied", ERROR_ACCESS_DENIED, Cause::kNoPermission},
      {"write protected", ERROR_WRITE_PROTECT, Cause::kNoPermission},
      {"a folder", ERROR_DIRECTORY, Cause::kNotRegularFile},
      {"a read error", ERROR_CRC, Cause::kOther},
      // A call the device does not support says nothing of the file.
      {"not supported", ERROR_INVALID_FUNCTION, Cause::kOther},
      {"not ready", ERROR_NOT_READY, Cause::kOther},
#else
      {"no space", ENOSPC, Cause::kDiskFull},
      {"over the quota", EDQUOT, Cause::kDiskFull},
      {"busy", EBUSY, Cause::kInUse},
      {"text file busy", ETXTBSY, Cause::kInUse},
      {"access denied", EACCES, Cause::kNoPermission},
      {"not permitted", EPERM, Cause::kNoPermission},
      {"read-only file system", EROFS, Cause::kNoPermission},
      {"a folder", EISDIR, Cause::kNotRegularFile},
      {"an input/output error", EIO, Cause::kOther},
#endif
  };
  for (const auto& c : cases) {
    const platform::FileError error("call", "a.sav", c.code);
    EXPECT_EQ(error.cause(), c.cause) << c.label;
    EXPECT_EQ(error.code().value(), c.code) << c.label;
  }
}

}  // namespace
