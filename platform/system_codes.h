#pragma once

#include "platform/platform.h"

// What each build's system codes mean, for FileError (platform/file_error.cpp).
namespace platform {

// The cause a system code (errno, GetLastError) stands for.
Cause CauseOfSystemCode(int code);

// The code a FileError for something that is not a regular file carries.
int NotRegularFileCode();

// The system's last error code (errno, GetLastError), read at once.
int LastSystemCode();

}  // namespace platform
