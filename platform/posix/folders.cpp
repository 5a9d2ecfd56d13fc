#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// The text after the last '.', or nothing when there is no '.'.
std::optional<std::string_view> Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

std::string ToolFolder() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// Patterns have the form "*.EXT". Folders copied from Windows keep names such
// as SAVE01.SAV, so the extension is compared ignoring case; the listing is
// sorted so that every run takes the files in the same order.
std::vector<std::string> ListMatches(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::optional<std::string_view> wanted = Extension(pattern);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (wanted == std::nullopt || dir == nullptr) {
    if (dir != nullptr) closedir(dir);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::optional<std::string_view> extension = Extension(name);
    if (extension && SameIgnoringAsciiCase(*extension, *wanted)) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string AbsolutePath(const std::string& path) {
  return path.starts_with('/') ? path : WorkingFolder() + path;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link is not followed, so one that leads nowhere still exists here.
bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace platform
