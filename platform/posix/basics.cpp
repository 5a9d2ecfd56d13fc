/*
 * Provides the POSIX versions of the basic process, path and file operations, and the lock on a
 * folder. InitProcess belongs before other opens, because it decides which descriptors those can
 * receive. Calls that must succeed end in ThrowLastError, which reads errno, so nothing may come
 * between the failed call and it. The removals and the yes-or-no questions return a bool instead.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace platform {

void InitProcess() {
  // A descriptor 0-2 that the starter left closed would be the next one
  // handed out, and a save opened there would receive the status lines.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open takes the lowest free descriptor, so going upwards fills the gap itself: with 0 open
      // and 1 closed, it returns 1.
      const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) close(null);
    }
  }
  // A closed pipe must not end the run half-way: its writes fail instead.
  signal(SIGPIPE, SIG_IGN);
}

void InitConsole() { InitProcess(); }

bool IsConsole() { return isatty(STDOUT_FILENO) == 1; }

void DiscardTypedInput() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

std::string WorkingFolder() {
  std::string path(4096, '\0');
  // ERANGE means the buffer is too small, so 4096 bytes become 8192 and so on.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) ThrowLastError("getcwd", ".");
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return JoinPath(path, "");
}

Kind KindOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // A link whose target is missing fails stat with ENOENT but passes lstat, so it counts as
    // kOther: the name is taken.
    return errno == ENOENT && lstat(path.c_str(), &info) != 0 ? Kind::kNothing : Kind::kOther;
  }
  if (S_ISREG(info.st_mode)) return Kind::kFile;
  if (S_ISDIR(info.st_mode)) return Kind::kFolder;
  return Kind::kOther;
}

std::optional<int64_t> ModificationTime(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_mtime);
}

bool CanCreateIn(const std::string& folder) {
  return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) ThrowLastError("mkdir", path);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

void AppendToFile(const std::string& path, std::span<const uint8_t> bytes, bool flush) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ThrowLastError("open", path);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowLastError("write", path);
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  if (flush && fsync(fd) != 0) ThrowLastError("fsync", path);
}

struct FolderLock::State {
  int fd = -1;
  ~State() {
    if (fd >= 0) close(fd);
  }
};

FolderLock::FolderLock() = default;
FolderLock::~FolderLock() = default;

bool FolderLock::Acquire(const std::string& folder) {
  const std::string path = JoinPath(folder, ".saveconv.lock");
  auto state = std::make_unique<State>();
  state->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (state->fd < 0) return true;  // nothing can be changed there either
  // False means that another holder has the lock; other flock failures return true without one.
  if (flock(state->fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  // Keeping the descriptor open keeps the lock; on the returns above, the local state closes it.
  state_ = std::move(state);
  return true;
}

}  // namespace platform
