#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/platform.h"
#include "platform/posix/descriptors.h"

namespace platform {

using posix::Fd;

// A read error must not pass for the end of the file; a file that ends
// before its size is not whole either.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit) {
  struct stat info;
  Fd file(posix::OpenRegularForReading(path, info));
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = read(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastError("read", path);
    if (n == 0) return std::nullopt;
    done += static_cast<size_t>(n);
  }
  return bytes;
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
