#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {

std::string ToolFolder() {
  // The buffer grows until the whole path fits: a long path is cut, not
  // failed, by a buffer that is too small.
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, buffer.data(), windows::CheckedDword(buffer.size()))) >=
             buffer.size() &&
         buffer.size() < 65536) {
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(n < buffer.size() ? n : 0);
  const std::string path = windows::Narrow(buffer);
  const size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? path : path.substr(0, backslash + 1);
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(windows::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
