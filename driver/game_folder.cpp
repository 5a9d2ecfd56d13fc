/*
 * Works out which folder holds the saves, from an optional path and from the system's redirected
 * copy of that folder.
 */
#include "driver/game_folder.h"

#include <algorithm>

#include "driver/file_list.h"
#include "platform/platform.h"

std::string ParentFolder(const std::string& path) {
  size_t end = path.rfind(platform::kPathSeparator);
  // Windows takes either separator.
  if (platform::kPathSeparator != '/') {
    const size_t slash = path.rfind('/');
    // The later separator wins: in "C:\games/a.sav" the slash ends the folder part, giving
    // "C:\games/".
    if (slash != std::string::npos && (end == std::string::npos || slash > end)) end = slash;
  }
  if (end == std::string::npos) return platform::WorkingFolder();
  return path.substr(0, end + 1);
}

std::string GameFolder(const std::optional<std::string>& path) {
  if (!path) return platform::DefaultGameFolder();
  if (platform::KindOfPath(*path) == platform::Kind::kFolder) return platform::JoinPath(*path, "");
  // Whatever is not a folder lands here, even a path that names nothing.
  return ParentFolder(*path);
}

std::string VirtualizedGameFolder(const std::string& gameFolder) {
  const std::optional<std::string> store = platform::VirtualStoreFolderOf(gameFolder);
  if (!store || platform::KindOfPath(*store) != platform::Kind::kFolder) return gameFolder;
  const std::vector<std::string> names = ListSaveFiles(*store);
  const bool holdsSaves = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    // A matching name is not enough: a folder called "x.sav" does not make the store count.
    return platform::KindOfPath(platform::JoinPath(*store, name)) == platform::Kind::kFile;
  });
  return holdsSaves ? *store : gameFolder;
}
