#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/descriptors.h"

namespace platform {

using posix::Fd;

struct FileReader::State {
  Fd file;
  std::string path;
};

FileReader::FileReader(const std::string& path) : state_(std::make_unique<State>()) {
  struct stat info;
  state_->file.fd = posix::OpenRegularForReading(path, info);
  state_->path = path;
  size_ = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
}

FileReader::~FileReader() = default;

size_t FileReader::Read(std::span<uint8_t> into) {
  into = into.first(static_cast<size_t>(std::min<uint64_t>(into.size(), size_ - done_)));
  size_t got = 0;
  while (got < into.size()) {
    const ssize_t n = read(state_->file.fd, into.data() + got, into.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError("read", state_->path);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  done_ += got;
  return got;
}

// A file system that cannot flush a folder says EINVAL; its entries last as
// well as it makes them, and that is no reason to stop the run.
void FlushFolder(const std::string& path) {
  Fd folder(
      posix::AboveStandardDescriptors(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (folder.fd < 0) ThrowLastError("open", path);
  if (fsync(folder.fd) != 0 && errno != EINVAL) ThrowLastError("fsync", path);
  if (!folder.Close()) ThrowLastError("close", path);
}

}  // namespace platform
