/*
 * Answers questions about paths and creates, extends or removes files and folders with direct
 * POSIX calls, keeping no state between them. Failures throw with the system's code where the
 * caller cannot go on; the removals and CanCreateIn answer with a bool instead.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common.h"
#include "platform/linux/descriptors.h"
#include "platform/platform.h"

namespace platform {

std::string WorkingFolder() {
  std::string path(4096, '\0');
  // ERANGE means the buffer is too short, so it doubles (4096, then 8192) until the path fits;
  // other errors throw.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) ThrowLastError("getcwd", ".");
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return JoinPath(path, "");
}

Kind KindOfPath(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    // stat follows links, so a dangling one reports ENOENT; lstat then finds the link itself, and
    // the name counts as kOther, not free.
    return absent && lstat(path.c_str(), &info) != 0 ? Kind::kNothing : Kind::kOther;
  }
  if (S_ISREG(info.st_mode)) return Kind::kFile;
  if (S_ISDIR(info.st_mode)) return Kind::kFolder;
  return Kind::kOther;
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
  posix::Fd file(posix::AboveStandardDescriptors(
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)));
  if (file.fd < 0) ThrowLastError("open", path);
  if (!posix::WriteAll(file.fd, bytes)) ThrowLastError("write", path);
  if (flush && fsync(file.fd) != 0) ThrowLastError("fsync", path);
  if (!file.Close()) ThrowLastError("close", path);
}

void MakeFileWithLastingName(const std::string& folder, const std::string& name,
                             std::span<const uint8_t> bytes) {
  const std::string path = JoinPath(folder, name);
  posix::Fd file(posix::AboveStandardDescriptors(
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)));
  if (file.fd < 0) ThrowLastError("open", path);
  // Keeps errno before unlink can change it. Used only after O_EXCL has made the file, so a file
  // that already existed is never removed.
  const auto fail = [&](const char* call) {
    const int code = errno;
    unlink(path.c_str());
    throw FileError(call, path, code);
  };
  if (!posix::WriteAll(file.fd, bytes)) fail("write");
  if (!file.Close()) fail("close");
  // A throw from here leaves the finished file in place.
  FlushFolder(folder);
}

}  // namespace platform
