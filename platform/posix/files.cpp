#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/platform.h"

namespace platform {
namespace {

// Closes the descriptor when it goes out of scope, unless released first.
struct Fd {
  int fd = -1;
  explicit Fd(int fd) : fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  // Closes now and tells whether the close succeeded (a late write error
  // may only show here).
  bool Close() {
    int result = close(fd);
    fd = -1;
    return result == 0;
  }
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until size bytes are in or the file yields no more; returns the
// count read.
size_t ReadAll(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that path names, through any symbolic links; path itself when
// nothing exists there yet; nothing when it is a link that leads nowhere.
std::optional<std::string> Resolve(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  struct stat info;
  if (errno == ENOENT && lstat(path.c_str(), &info) != 0) return path;
  return std::nullopt;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  Fd source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (source.fd < 0 || fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  Fd target(open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  struct stat existing;
  if (target.fd < 0 || fstat(target.fd, &existing) != 0) return false;
  // Truncating the source itself would destroy it.
  if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) return false;
  if (ftruncate(target.fd, 0) != 0) return false;

  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(source.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(target.fd, buffer.data(), static_cast<size_t>(n))) return false;
  }
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (fchmod(target.fd, info.st_mode & 07777) != 0 || futimens(target.fd, times) != 0) {
    return false;
  }
  return target.Close();
}

// No save comes near 4 GiB, and the container's size fields are 32 bits, so
// a larger file is not read at all.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  if (ReadAll(file.fd, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

struct FileReplacement::State {
  std::string target;
  std::string temp;
  mode_t mode = 0;
  Fd file{-1};

  // Closes and removes the temporary file, then reports what failed.
  [[noreturn]] void Fail(const char* what) {
    if (file.fd >= 0) file.Close();
    unlink(temp.c_str());
    temp.clear();
    throw std::runtime_error(std::string(what) + " failed for " + target);
  }
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  if (state_ && !state_->temp.empty()) {
    if (state_->file.fd >= 0) state_->file.Close();
    unlink(state_->temp.c_str());
  }
}

bool FileReplacement::Begin(const std::string& path) {
  std::optional<std::string> target = Resolve(path);
  if (!target) return false;
  auto state = std::make_unique<State>();
  state->target = *target;
  struct stat info;
  if (stat(target->c_str(), &info) == 0) {
    // Read-only means no write permission for the owner, so that running as
    // root does not change the outcome.
    if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return false;
    state->mode = info.st_mode & 07777;
  } else {
    state->mode = NewFileMode();
  }
  state->temp = FolderOf(*target) + "/.saveconv-XXXXXX";
  state->file.fd = mkstemp(state->temp.data());
  if (state->file.fd < 0) return false;
  state_ = std::move(state);
  return true;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (!WriteAll(state_->file.fd, bytes.data(), bytes.size())) state_->Fail("write");
}

void FileReplacement::Commit() {
  State& s = *state_;
  if (fsync(s.file.fd) != 0) s.Fail("fsync");
  if (fchmod(s.file.fd, s.mode) != 0) s.Fail("fchmod");
  if (!s.file.Close()) s.Fail("close");
  if (rename(s.temp.c_str(), s.target.c_str()) != 0) s.Fail("rename");
  s.temp.clear();
}

// Not yet flushed: each copy and folder is left to the system's own timing.
bool FlushFiles(const std::vector<std::string>&) { return true; }
bool FlushFolder(const std::string&) { return true; }
void RemoveStaleTemporaryFiles(const std::string&) {}

}  // namespace platform
