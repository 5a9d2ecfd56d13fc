// The run's former calls, kept until the driver has moved to the new ones.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {

// Through the one durable write path: nothing is ever made under the
// target's name but the whole copy.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  try {
    FileReplacement copy;
    if (copy.BeginCopy(from, to) != Refusal::kNone) return false;
    copy.Commit(false);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

// Each file opened for writing, which FlushFileBuffers needs; a read-only
// file is made writable for that moment.
bool FlushFiles(const std::vector<std::string>& paths) {
  bool flushed = true;
  for (const std::string& path : paths) {
    const std::wstring wide = windows::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(wide.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    {
      const windows::Handle file(CreateFileW(
          wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file || !FlushFileBuffers(file.get())) flushed = false;
    }
    if (readOnly && !SetFileAttributesW(wide.c_str(), attributes)) flushed = false;
  }
  return flushed;
}

}  // namespace platform
