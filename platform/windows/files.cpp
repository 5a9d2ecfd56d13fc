#include <windows.h>

#include <algorithm>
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

size_t FileReader::Read(std::span<uint8_t> into) {
  into = into.first(static_cast<size_t>(std::min<uint64_t>(into.size(), size_ - done_)));
  size_t got = 0;
  while (got < into.size()) {
    DWORD n = 0;
    const DWORD error = windows::ReadSome(state_->file.get(), into.data() + got,
                                          windows::Chunk(into.size() - got), n);
    if (error != NO_ERROR) throw FileError("ReadFile", state_->path, static_cast<int>(error));
    if (n == 0) break;
    got += n;
  }
  done_ += got;
  return got;
}

// Windows has no call that flushes a folder's entries: a new name lasts as
// the file system's own journal keeps it.
void FlushFolder(const std::string&) {}

}  // namespace platform
