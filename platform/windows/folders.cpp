#include <windows.h>

#include "platform/platform.h"

namespace platform {

std::string ToolFolder() {
  char buffer[4096];
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, n);
  size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? path : path.substr(0, backslash + 1);
}

std::vector<std::string> ListMatches(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string_view name = entry.cFileName;
    if (name != "." && name != "..") names.emplace_back(name);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return names;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr); }

}  // namespace platform
