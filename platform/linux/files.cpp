#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "platform/linux/descriptors.h"
#include "platform/platform.h"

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

size_t FileReader::ReadSome(std::span<uint8_t> into) {
  for (;;) {
    const ssize_t n = read(state_->file.fd, into.data(), into.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) ThrowLastError("read", state_->path);
  }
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
