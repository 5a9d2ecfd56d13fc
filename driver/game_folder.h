#pragma once

#include <optional>
#include <string>

// The folder a run lists, backs up and converts, ending with the separator:
// the folder given, or the folder that holds the file given; without either,
// the platform's default (the working folder on Linux, the tool's own folder
// on Windows, where a double-click starts it anywhere).
std::string GameFolder(const std::optional<std::string>& path);

// The folder that really holds the game folder's saves: where an old game
// under Program Files or the Windows folder has had Windows keep them in the
// user's VirtualStore (platform::VirtualStoreFolderOf), that folder, once it
// holds a save; else gameFolder as it is.
std::string VirtualizedGameFolder(const std::string& gameFolder);

// The folder part of a path, ending with the separator; the working folder
// for a bare name.
std::string ParentFolder(const std::string& path);
