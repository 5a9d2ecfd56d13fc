#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/common.h"
#include "platform/linux/descriptors.h"
#include "platform/platform.h"

// One run at a time in a folder: the folder itself locked, or the hidden
// lock file where its file system cannot lock a folder.
namespace platform {

namespace {

// What a file system says when it cannot lock a folder's descriptor at all
// (EBADF: NFS takes an exclusive lock only on a file open for writing), as
// opposed to a lock that another process holds.
bool CannotLockFolders(int code) {
  return code == EINVAL || code == ENOTSUP || code == ENOLCK || code == EBADF;
}

enum class Lock { kTaken, kHeldElsewhere, kNothingToLock };

// Locks the folder's own descriptor, which leaves no file behind; where its
// file system cannot, the hidden lock file beside the saves, opened
// read-only when it cannot be opened for writing (one left by a run as
// root). Without make, a lock file that does not exist yet is no lock to
// take: nothing holds it. The descriptor taken is left in held.
Lock TakeLock(const std::string& folder, bool make, posix::Fd& held) {
  const std::string path = folder.empty() ? "." : folder;
  posix::Fd own(
      posix::AboveStandardDescriptors(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (own.fd < 0) ThrowLastError("open", path);
  if (flock(own.fd, LOCK_EX | LOCK_NB) == 0) {
    held.fd = own.Release();
    return Lock::kTaken;
  }
  if (errno == EWOULDBLOCK) return Lock::kHeldElsewhere;
  if (!CannotLockFolders(errno)) ThrowLastError("flock", path);

  const std::string file = JoinPath(folder, common::kLockName);
  const int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  posix::Fd lock(posix::AboveStandardDescriptors(
      open(file.c_str(), O_RDWR | flags | (make ? O_CREAT : 0), 0644)));
  if (lock.fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    const int refused = errno;
    lock.fd = posix::AboveStandardDescriptors(open(file.c_str(), O_RDONLY | flags));
    if (lock.fd < 0 && errno == ENOENT) errno = refused;  // it could not be made
  }
  if (lock.fd < 0 && !make && errno == ENOENT) return Lock::kNothingToLock;
  if (lock.fd < 0) ThrowLastError("open", file);
  if (flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Lock::kHeldElsewhere;
    ThrowLastError("flock", file);
  }
  held.fd = lock.Release();
  return Lock::kTaken;
}

}  // namespace

struct FolderLock::State {
  posix::Fd held;
};

FolderLock::FolderLock() = default;
FolderLock::~FolderLock() = default;

bool FolderLock::Acquire(const std::string& folder) {
  state_.reset();
  auto state = std::make_unique<State>();
  for (const uint32_t wait : common::kLockProbeWaitsMs) {
    if (TakeLock(folder, true, state->held) != Lock::kHeldElsewhere) {
      state_ = std::move(state);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
  if (TakeLock(folder, true, state->held) == Lock::kHeldElsewhere) return false;
  state_ = std::move(state);
  return true;
}

bool FolderLock::HeldElsewhere(const std::string& folder) {
  posix::Fd held;
  return TakeLock(folder, false, held) == Lock::kHeldElsewhere;
}

}  // namespace platform
