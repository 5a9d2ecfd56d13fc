#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/platform.h"

namespace platform::posix {

// The folder part of a path, without its trailing separator ("." for a bare
// name, "/" for a file at the root).
std::string FolderOf(const std::string& path);

// What the question before a replacement found out about its target.
struct Target {
  std::string path;    // the file itself, through any symbolic links
  std::string folder;  // the folder that holds it
  bool exists = false;
  struct stat info {};  // when it exists
};

// The tests FileReplacement::Begin makes before it makes anything, and all
// that CheckReplacement asks, so that the two always agree.
Refusal ExamineTarget(const std::string& path, Target& target);

}  // namespace platform::posix
