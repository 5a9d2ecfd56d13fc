/*
 * Resolves paths to folders, cutting the text after its last separator unless the path is itself a
 * folder.
 */
#include "driver/game_folder.h"

#include "platform/platform.h"

std::string ParentFolder(const std::string& path) {
  size_t end = path.rfind(platform::kPathSeparator);
  // Windows takes either separator.
  if (platform::kPathSeparator != '/') {
    const size_t slash = path.rfind('/');
    // The later separator wins: in "a\b/c" the slash at 3 beats the backslash at 1, giving "a\b/".
    if (slash != std::string::npos && (end == std::string::npos || slash > end)) end = slash;
  }
  if (end == std::string::npos) return platform::WorkingFolder();
  return path.substr(0, end + 1);
}

std::string GameFolder(const std::optional<std::string>& path) {
  if (!path) return platform::DefaultGameFolder();
  if (platform::KindOfPath(*path) == platform::Kind::kFolder) return platform::JoinPath(*path, "");
  return ParentFolder(*path);
}
