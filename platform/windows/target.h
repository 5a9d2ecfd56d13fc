#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::windows {

// What a replacement must know of the file it replaces.
struct Target {
  std::string path;  // the file to replace: a link followed to the file it names
  bool exists = false;
  DWORD attributes = 0;
  FILETIME creation{};
  std::vector<uint8_t> accessList;  // its security descriptor (the DACL part)
};

// The folder part of path with its separator; ".\" for a bare name.
std::string FolderOf(const std::string& path);

// The tests FileReplacement::Begin makes before it makes anything, and all
// that CheckReplacement asks: what is at path (a link followed), whether a
// new file can be made beside it, whether its access list can be read.
Refusal ExamineTarget(const std::string& path, Target& target);

}  // namespace platform::windows
