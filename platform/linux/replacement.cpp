#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/common.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/retry.h"
#include "platform/linux/target.h"
#include "platform/linux/temporary.h"
#include "platform/platform.h"

namespace platform {
namespace {

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

struct FileReplacement::State {
  bool Open() const { return file.fd >= 0; }

  std::string target;  // the file itself, through any links
  std::string folder;
  std::string temp;  // empty once renamed or removed
  posix::Fd file;
  mode_t mode = 0;
  bool keepOwner = false;
  bool ownerMayBeRefused = false;  // a copy's owner, where the system allows it
  uid_t uid = 0;
  gid_t gid = 0;
  bool keepTimes = false;
  timespec times[2] = {};
  bool metadataSet = false;
  bool flushed = false;

  ~State() { RemoveTemporaryFile(); }

  void RemoveTemporaryFile() {
    const int code = errno;
    if (file.fd >= 0) file.Close();
    if (!temp.empty()) unlink(temp.c_str());
    temp.clear();
    errno = code;
  }

  // Removes the temporary file, then reports the call with the code it
  // failed with.
  [[noreturn]] void Fail(const char* call, const std::string& path) {
    const int code = errno;
    const std::string failed = path;
    RemoveTemporaryFile();
    throw FileError(call, failed, code);
  }

  // The owner first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then puts back. All of it before the
  // flush, which then covers it.
  void SetMetadata() {
    if (metadataSet) return;
    if (keepOwner && fchown(file.fd, uid, gid) != 0 && !(ownerMayBeRefused && errno == EPERM)) {
      Fail("fchown", target);
    }
    if (fchmod(file.fd, mode) != 0) Fail("fchmod", target);
    if (keepTimes && futimens(file.fd, times) != 0) Fail("futimens", target);
    metadataSet = true;
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

// The questions are CheckReplacement's own; only a temporary file that
// cannot be made after they all passed is a failure.
Refusal FileReplacement::Begin(const std::string& path) {
  state_.reset();
  posix::Target target;
  const Refusal refusal = posix::ExamineTarget(path, target);
  if (refusal != Refusal::kNone) return refusal;
  auto state = std::make_unique<State>();
  const int fd = posix::CreateTemporaryFile(target.folder, state->temp);
  if (fd < 0) {
    const int code = errno;
    state->temp.clear();
    throw FileError("open", target.path, code);
  }
  state->file.fd = posix::AboveStandardDescriptors(fd);
  if (state->file.fd < 0) state->Fail("fcntl", target.path);
  if (target.exists) {
    state->mode = target.info.st_mode & 07777;
    state->keepOwner = true;
    state->uid = target.info.st_uid;
    state->gid = target.info.st_gid;
  } else {
    state->mode = NewFileMode();
  }
  state->target = std::move(target.path);
  state->folder = std::move(target.folder);
  state_ = std::move(state);
  return Refusal::kNone;
}

// A read error must not pass for the end of the file: the cut-off copy would
// get a name and pass for the whole one.
Refusal FileReplacement::BeginCopy(const std::string& source, const std::string& path,
                                   const CopySeen& seen) {
  state_.reset();
  struct stat info;
  posix::Fd from(posix::OpenRegularForReading(source, info));
  const Refusal refusal = Begin(path);
  if (refusal != Refusal::kNone) return refusal;
  State& s = *state_;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(from.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) s.Fail("read", source);
    if (n == 0) break;
    const std::span<const uint8_t> piece(buffer.data(), static_cast<size_t>(n));
    if (!posix::WriteAll(s.file.fd, piece)) s.Fail("write", s.target);
    if (seen) seen(piece);
  }
  // An existing target keeps its own owner, as Begin found it; a new name
  // takes the source's where the system allows it (as root).
  if (!s.keepOwner) {
    s.keepOwner = true;
    s.ownerMayBeRefused = true;
    s.uid = info.st_uid;
    s.gid = info.st_gid;
  }
  s.mode = info.st_mode & 07777;
  s.keepTimes = true;
  s.times[0] = info.st_atim;
  s.times[1] = info.st_mtim;
  return Refusal::kNone;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  State& s = common::Live(state_);
  if (!posix::WriteAll(s.file.fd, bytes)) s.Fail("write", s.target);
}

void FileReplacement::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  State& s = common::Live(state_);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = pwrite(s.file.fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) s.Fail("pwrite", s.target);
    done += static_cast<size_t>(n);
  }
}

// The writeback only starts here; a failure of it shows in the fsync that
// Flush makes through the same descriptor.
void FileReplacement::StartFlush() {
  State& s = common::Live(state_);
  s.SetMetadata();
  sync_file_range(s.file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileReplacement::Flush() {
  State& s = common::Live(state_);
  if (s.flushed) return;
  s.SetMetadata();
  if (fsync(s.file.fd) != 0) s.Fail("fsync", s.target);
  s.flushed = true;
}

// Once renamed, the new name lasts only when the folder that holds it is
// flushed too; the file itself is whole by then either way.
std::string FileReplacement::Commit(FolderFlush folderFlush) {
  State& s = common::Live(state_);
  Flush();
  if (!s.file.Close()) s.Fail("close", s.target);
  if (posix::RetryWhileBusy([&] { return rename(s.temp.c_str(), s.target.c_str()); }) != 0) {
    s.Fail("rename", s.target);
  }
  s.temp.clear();
  std::string folder = std::move(s.folder);
  state_.reset();
  if (folderFlush == FolderFlush::kYes) {
    try {
      FlushFolder(folder);
    } catch (const FileError& error) {
      throw FolderNotFlushed(error);
    }
  }
  return folder;
}

}  // namespace platform
