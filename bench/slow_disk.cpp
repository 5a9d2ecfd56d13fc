// Preloaded into the tool (LD_PRELOAD) for the slow-disk figure: every fsync
// and fdatasync goes through, is counted, then waits as a slow card or stick
// would.
//   SAVECONV_SLOW_DISK_LOG       file that gets one byte per call: its size is
//                                the count, whichever thread flushed, and it
//                                holds even when the tool does not exit normally
//   SAVECONV_SLOW_DISK_DELAY_US  microseconds added to each call (default 0)
// The log is created at load, so that its presence shows the preload ran.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using Flush = int (*)(int);

struct Settings {
  int log = -1;
  int64_t delayMicroseconds = 0;
  Flush fsync = nullptr;
  Flush fdatasync = nullptr;
};

// Made on first use, whichever thread comes first, or at load.
const Settings& Get() {
  static const Settings settings = [] {
    Settings s;
    s.fsync = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fsync"));
    s.fdatasync = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "fdatasync"));
    if (const char* path = std::getenv("SAVECONV_SLOW_DISK_LOG")) {
      s.log = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
    if (const char* delay = std::getenv("SAVECONV_SLOW_DISK_DELAY_US")) {
      s.delayMicroseconds = std::strtoll(delay, nullptr, 10);
    }
    return s;
  }();
  return settings;
}

__attribute__((constructor)) void Load() { Get(); }

int Flushed(Flush real, int fd) {
  const Settings& s = Get();
  const int saved = errno;
  if (s.log >= 0) {
    // One O_APPEND write is atomic: no byte of two threads is lost.
    const ssize_t written = write(s.log, "f", 1);
    (void)written;
  }
  if (s.delayMicroseconds > 0) {
    timespec rest{static_cast<time_t>(s.delayMicroseconds / 1000000),
                  static_cast<long>(s.delayMicroseconds % 1000000 * 1000)};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  errno = saved;
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd);
}

}  // namespace

extern "C" int fsync(int fd) { return Flushed(Get().fsync, fd); }
extern "C" int fdatasync(int fd) { return Flushed(Get().fdatasync, fd); }
