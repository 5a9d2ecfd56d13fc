#include <windows.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {
using windows::Handle;

struct FileReader::State {
  Handle file;
  std::string path;
};

FileReader::FileReader(const std::string& path)
    : state_(std::make_unique<State>(State{windows::OpenExistingToRead(path), path})) {
  const HANDLE file = state_->file.get();
  if (GetFileType(file) != FILE_TYPE_DISK) throw FileError::NotRegularFile("GetFileType", path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) ThrowLastError("GetFileSizeEx", path);
  size_ = size.QuadPart < 0 ? 0 : static_cast<uint64_t>(size.QuadPart);
}

FileReader::~FileReader() = default;

size_t FileReader::ReadSome(std::span<uint8_t> into) {
  DWORD got = 0;
  const DWORD error =
      windows::ReadSome(state_->file.get(), into.data(), windows::Chunk(into.size()), got);
  if (error != NO_ERROR) throw FileError("ReadFile", state_->path, static_cast<int>(error));
  return got;
}

// Windows has no call that flushes a folder's entries: a new name lasts as
// the file system's own journal keeps it.
void FlushFolder(const std::string&) {}

}  // namespace platform
