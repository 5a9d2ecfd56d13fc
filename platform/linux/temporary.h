#pragma once

#include <string>

namespace platform::posix {

// Makes a new temporary file of the tool in folder, open for reading and
// writing, and sets path to it; -1 with errno the system's code when none
// can be made.
int CreateTemporaryFile(const std::string& folder, std::string& path);

}  // namespace platform::posix
