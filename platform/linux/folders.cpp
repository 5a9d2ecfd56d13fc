/*
 * Locates the tool's folder, lists and tests paths, and measures free space. Most failures come
 * back as an empty or false result rather than an exception, so callers cannot tell an unreadable
 * folder from one without matches.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/platform.h"

namespace platform {

std::string ToolFolder() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return "";
    // readlink cuts a long path silently, so a completely filled buffer may be incomplete and is
    // retried at twice the size.
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::vector<std::string> ListWithExtension(const std::string& folder, std::string_view extension) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && HasExtension(name, extension)) names.emplace_back(name);
  }
  closedir(dir);
  // readdir gives no particular order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string AbsolutePath(const std::string& path) {
  // Plain concatenation, so it relies on WorkingFolder ending in a slash.
  return path.starts_with('/') ? path : WorkingFolder() + path;
}

std::optional<std::string> VirtualStoreFolderOf(const std::string&) { return std::nullopt; }

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info;
  // lstat makes a dangling link count as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::optional<uint64_t> FreeSpace(const std::string& folder) {
  struct statvfs info;
  if (statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail leaves out the blocks kept for root, and counts a project quota
  // the folder is under (ext4, XFS); a user's own quota is not seen here.
  const uint64_t blocks = info.f_bavail;
  const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Caps the result where the product would wrap around to a small number; otherwise 1000 blocks
  // of 4096 give 4096000 bytes.
  if (unit != 0 && blocks > std::numeric_limits<uint64_t>::max() / unit) {
    return std::numeric_limits<uint64_t>::max();
  }
  return blocks * unit;
}

}  // namespace platform
