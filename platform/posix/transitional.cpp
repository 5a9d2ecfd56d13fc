// The run's former calls, kept only until the driver has moved to
// FileReplacement::BeginCopy, Flush, CheckReplacement, ListMatches(folder,
// pattern), MakeFolder and InitProcess; this file then goes as a whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/descriptors.h"

namespace platform {

using posix::Fd;

std::vector<std::string> ListMatches(const std::string& pattern) {
  return ListMatches(".", pattern);
}

bool CreateFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool CanReplace(const std::string& path) { return CheckReplacement(path) == Refusal::kNone; }

void InitConsole() { InitProcess(); }

// Copied under a temporary name and renamed into place once whole, but
// flushed only afterwards, by FlushFiles.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  struct stat info;
  Fd source(posix::OpenRegularForReading(from, info));
  if (source.fd < 0) return false;
  // A target that is the source itself (or a link to it) would be no copy.
  struct stat existing;
  if (stat(to.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
      existing.st_ino == info.st_ino) {
    return false;
  }
  std::string temp = posix::TemporaryPattern(posix::FolderOf(to));
  const int made = mkostemp(temp.data(), O_CLOEXEC);
  if (made < 0) return false;
  struct Remover {
    std::string& path;
    ~Remover() {
      if (!path.empty()) unlink(path.c_str());
    }
  } remover{temp};
  Fd target(posix::AboveStandardDescriptors(made));
  if (target.fd < 0) return false;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(source.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!posix::WriteAll(target.fd, {buffer.data(), static_cast<size_t>(n)})) return false;
  }
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (fchmod(target.fd, info.st_mode & 07777) != 0 || futimens(target.fd, times) != 0) {
    return false;
  }
  if (!target.Close() ||
      posix::RetryWhileBusy([&] { return rename(temp.c_str(), to.c_str()); }) != 0) {
    return false;
  }
  temp.clear();
  return true;
}

// Sent to the disk first and waited for afterwards, so that the writes
// overlap; each file is opened twice rather than held open.
bool FlushFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd >= 0) sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (const std::string& path : paths) {
    Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0 || fsync(file.fd) != 0 || !file.Close()) return false;
  }
  return true;
}

}  // namespace platform
