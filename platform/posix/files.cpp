#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string_view>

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

// Another program may hold a file for a moment (EBUSY, ETXTBSY); those
// refusals are tried again after 50, 100, 200, 400 and 800 ms. Anything else
// (EACCES, EPERM, EROFS, ...) does not clear by waiting and fails at once.
template <typename Call>
int RetryWhileBusy(Call call) {
  int result = call();
  for (long wait = 50; result < 0 && (errno == EBUSY || errno == ETXTBSY) && wait <= 800;
       wait *= 2) {
    timespec pause{0, wait * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    result = call();
  }
  return result;
}

// Opens a regular file for reading. O_NONBLOCK keeps the open of a FIFO or a
// device from waiting for a writer; anything but a regular file is refused
// before a byte is read. On failure errno is the system's code, or 0 when
// the path names something other than a regular file.
int OpenRegularForReading(const std::string& path, struct stat& info) {
  Fd file(RetryWhileBusy(
      [&] { return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  if (file.fd < 0 || fstat(file.fd, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) {
    errno = 0;
    return -1;
  }
  int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
  int fd = file.fd;
  file.fd = -1;
  return fd;
}

int RenameWhileBusy(const std::string& from, const std::string& to) {
  return RetryWhileBusy([&] { return rename(from.c_str(), to.c_str()); });
}

// A temporary file of the tool beside the file it is for: hidden, and named
// so that no search pattern lists it. mkstemp fills the six X's with letters
// and digits.
constexpr std::string_view kTemporaryPrefix = ".saveconv-";
constexpr size_t kTemporaryNameSize = kTemporaryPrefix.size() + 6;

std::string TemporaryPattern(const std::string& folder) {
  return folder + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryNameSize || !name.starts_with(kTemporaryPrefix)) return false;
  for (char c : name.substr(kTemporaryPrefix.size())) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}

// Removes a temporary file when it goes out of scope, unless released first.
struct TemporaryName {
  std::string path;
  ~TemporaryName() {
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

// The copy is made under a temporary name and renamed into place once whole,
// so that neither a failure part-way nor a kill leaves a partial file under
// the original's name. It is not flushed here: the backup flushes all its
// copies together afterwards (FlushFiles).
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  struct stat info;
  Fd source(OpenRegularForReading(from, info));
  if (source.fd < 0) return false;
  // A target that is the source itself (or a link to it) would be no copy.
  struct stat existing;
  if (stat(to.c_str(), &existing) == 0 && existing.st_dev == info.st_dev &&
      existing.st_ino == info.st_ino) {
    return false;
  }

  TemporaryName temp{TemporaryPattern(FolderOf(to))};
  Fd target(mkostemp(temp.path.data(), O_CLOEXEC));
  if (target.fd < 0) {
    temp.path.clear();
    return false;
  }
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
  if (!target.Close() || RenameWhileBusy(temp.path, to) != 0) return false;
  temp.path.clear();
  return true;
}

// No save comes near 4 GiB, and the container's size fields are 32 bits, so
// a larger file is not read at all.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  struct stat info;
  Fd file(OpenRegularForReading(path, info));
  if (file.fd < 0) return std::nullopt;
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
  bool keepTimes = false;  // a copy keeps its source's times
  timespec times[2] = {};
  bool metadataSet = false;
  bool flushed = false;

  void SetMetadata() {
    if (metadataSet) return;
    if (fchmod(file.fd, mode) != 0) Fail("fchmod");
    if (keepTimes && futimens(file.fd, times) != 0) Fail("futimens");
    metadataSet = true;
  }

  // Closes and removes the temporary file, then reports what failed with
  // the code it failed with.
  [[noreturn]] void Fail(const char* what) {
    const int code = errno;
    if (file.fd >= 0) file.Close();
    unlink(temp.c_str());
    temp.clear();
    throw FileError(what, target, code);
  }
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  if (state_ && !state_->temp.empty()) {
    if (state_->file.fd >= 0) state_->file.Close();
    unlink(state_->temp.c_str());
  }
}

Refusal FileReplacement::Begin(const std::string& path) {
  std::optional<std::string> target = Resolve(path);
  if (!target) return Refusal::kNotRegularFile;
  auto state = std::make_unique<State>();
  state->target = *target;
  struct stat info;
  const bool exists = stat(target->c_str(), &info) == 0;
  if (exists) {
    // Read-only means no write permission for the owner, so that running as
    // root does not change the outcome.
    if (!S_ISREG(info.st_mode)) return Refusal::kNotRegularFile;
    if ((info.st_mode & S_IWUSR) == 0) return Refusal::kReadOnly;
    state->mode = info.st_mode & 07777;
  } else {
    state->mode = NewFileMode();
  }
  const std::string folder = FolderOf(*target);
  state->temp = TemporaryPattern(folder);
  state->file.fd = mkostemp(state->temp.data(), O_CLOEXEC);
  if (state->file.fd < 0) {
    const int code = errno;
    state->temp.clear();
    if (code == EACCES || code == EPERM || code == EROFS || code == ENOENT || code == ENOTDIR) {
      return Refusal::kFolder;
    }
    throw FileError("mkostemp", folder, code);
  }
  // The new file must belong to whoever owned the old one. Where the system
  // refuses that (the save is another user's), the save is left as it is,
  // as a read-only one is.
  if (exists && fchown(state->file.fd, info.st_uid, info.st_gid) != 0) {
    unlink(state->temp.c_str());
    state->temp.clear();
    return Refusal::kOwner;
  }
  state_ = std::move(state);
  return Refusal::kNone;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (!WriteAll(state_->file.fd, bytes.data(), bytes.size())) state_->Fail("write");
}

void FileReplacement::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pwrite(state_->file.fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) state_->Fail("pwrite");
    done += static_cast<size_t>(n);
  }
}

Refusal FileReplacement::BeginCopy(const std::string& source, const std::string& path) {
  struct stat info;
  Fd from(OpenRegularForReading(source, info));
  if (from.fd < 0) {
    if (errno == 0) throw FileError::NotRegularFile("fstat", source);
    ThrowLastError("open", source);
  }
  const bool existed = PathExists(path);
  const Refusal refusal = Begin(path);
  if (refusal != Refusal::kNone) return refusal;
  State& s = *state_;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(from.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      s.file.Close();
      unlink(s.temp.c_str());
      s.temp.clear();
      throw FileError("read", source, code);
    }
    if (n == 0) break;
    if (!WriteAll(s.file.fd, buffer.data(), static_cast<size_t>(n))) s.Fail("write");
  }
  // A new name takes the source's owner and group where the system allows
  // it (as root); an existing target keeps its own, as Begin gave it.
  if (!existed && fchown(s.file.fd, info.st_uid, info.st_gid) != 0 && errno != EPERM) {
    s.Fail("fchown");
  }
  s.mode = info.st_mode & 07777;
  s.keepTimes = true;
  s.times[0] = info.st_atim;
  s.times[1] = info.st_mtim;
  return Refusal::kNone;
}

void FileReplacement::StartFlush() {
  State& s = *state_;
  s.SetMetadata();
  sync_file_range(s.file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// The mode is set after the owner (a change of owner clears set-user-ID and
// set-group-ID bits) and before the flush, which then covers it.
void FileReplacement::Flush() {
  State& s = *state_;
  if (s.flushed) return;
  s.SetMetadata();
  if (fsync(s.file.fd) != 0) s.Fail("fsync");
  s.flushed = true;
}

// Once renamed, the new name lasts only when the folder that holds it is
// flushed too; the file itself is whole by then either way.
void FileReplacement::Commit(bool flushFolder) {
  State& s = *state_;
  Flush();
  if (!s.file.Close()) s.Fail("close");
  if (RenameWhileBusy(s.temp, s.target) != 0) s.Fail("rename");
  s.temp.clear();
  if (flushFolder) FlushFolder(FolderOf(s.target));
}

// The contents of all the files are sent to the disk first and waited for
// afterwards, so that their writes overlap: one wait rather than one per
// file. Each file is opened twice rather than held open, so that a folder of
// thousands of saves needs no more descriptors than one.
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

// A file system that cannot flush a folder says EINVAL; its entries last as
// well as it makes them, and that is no reason to stop the run.
void FlushFolder(const std::string& path) {
  Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) ThrowLastError("open", path);
  if (fsync(folder.fd) != 0 && errno != EINVAL) ThrowLastError("fsync", path);
  if (!folder.Close()) ThrowLastError("close", path);
}

// Only the tool's own names are touched, and only regular files among them
// (a link or a folder of that name is not the tool's). A file younger than
// the limit may be another run's, still being written.
void RemoveStaleTemporaryFiles(const std::string& folder) {
  constexpr time_t kStaleAfterSeconds = 60 * 60;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_mtime < now - kStaleAfterSeconds) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

}  // namespace platform
