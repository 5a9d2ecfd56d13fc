#pragma once

#include "platform/platform.h"

// What each build's system codes mean, for FileError (platform/file_error.cpp).
namespace platform {

// The cause a system code (errno, GetLastError) stands for.
Cause CauseOfSystemCode(int code);

// The system's last error code (errno, GetLastError), read at once.
int LastSystemCode();

}  // namespace platform
