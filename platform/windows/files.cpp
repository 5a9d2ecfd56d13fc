#include <windows.h>

#include <optional>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {
using windows::Handle;

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit) {
  const Handle file = windows::OpenExistingToRead(path);
  if (GetFileType(file.get()) != FILE_TYPE_DISK)
    throw FileError::NotRegularFile("GetFileType", path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) ThrowLastError("GetFileSizeEx", path);
  if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  for (size_t done = 0; done < bytes.size();) {
    DWORD got = 0;
    const DWORD error = windows::ReadSome(file.get(), bytes.data() + done,
                                          windows::Chunk(bytes.size() - done), got);
    if (error != NO_ERROR) throw FileError("ReadFile", path, static_cast<int>(error));
    if (got == 0) return std::nullopt;
    done += got;
  }
  return bytes;
}

// Windows has no call that flushes a folder's entries: a new name lasts as
// the file system's own journal keeps it.
void FlushFolder(const std::string&) {}

}  // namespace platform
