#include "platform/linux/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/retry.h"
#include "platform/platform.h"

namespace platform::posix {

Fd::~Fd() {
  if (fd < 0) return;
  const int code = errno;
  close(fd);
  errno = code;
}

bool Fd::Close() {
  const int result = close(fd);
  fd = -1;
  return result == 0;
}

int Fd::Release() {
  const int released = fd;
  fd = -1;
  return released;
}

int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int code = errno;
  close(fd);
  errno = code;
  return moved;
}

// O_NONBLOCK keeps the open of a FIFO or a device from waiting for a writer;
// it is cleared again once the file is known to be a regular one.
int OpenRegularForReading(const std::string& path, struct stat& info) {
  Fd file(AboveStandardDescriptors(RetryWhileBusy(
      [&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); })));
  if (file.fd < 0) ThrowLastError("open", path);
  if (fstat(file.fd, &info) != 0) ThrowLastError("fstat", path);
  if (!S_ISREG(info.st_mode)) throw FileError::NotRegularFile("fstat", path);
  const int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowLastError("fcntl", path);
  return file.Release();
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that takes nothing would never end
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace platform::posix
