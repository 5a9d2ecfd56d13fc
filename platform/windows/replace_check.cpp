#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

// The same tests as FileReplacement::Begin: a link is followed to the file it
// names, which must not be read-only or a folder.
Refusal CheckReplacement(const std::string& path) {
  const std::wstring wide = windows::SystemPath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Refusal::kNotRegularFile;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return Refusal::kNotRegularFile;
    attributes = info.dwFileAttributes;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return Refusal::kNone;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refusal::kNotRegularFile;
  if (attributes & FILE_ATTRIBUTE_READONLY) return Refusal::kReadOnly;
  return Refusal::kNone;
}

bool CanReplace(const std::string& path) { return CheckReplacement(path) == Refusal::kNone; }

}  // namespace platform
