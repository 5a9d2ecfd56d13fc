#pragma once

// What the Linux files layer shares between its files: owned descriptors,
// the waits for a busy file, the tool's temporary files and the one question
// asked before a file is replaced. Not part of the platform's interface.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/common.h"
#include "platform/platform.h"

namespace platform::posix {

// A descriptor closed when it goes out of scope. Closing keeps errno, so
// that a failure being reported keeps its code through the cleanup.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int fd) : fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  // Closes now; false when the close fails (a late write error may only
  // show here), with errno the close's code.
  bool Close();
  // Gives the descriptor up without closing it.
  int Release();
};

// A descriptor that is one of 0-2 (left closed by whoever started the
// process, and not filled by InitProcess) is moved above them, so that no
// file of the tool is ever standard input, output or error. -1 stays -1.
int AboveStandardDescriptors(int fd);

// Another program may hold a file for a moment (EBUSY, ETXTBSY); those
// refusals are tried again after each of the shared waits. Anything else
// (EACCES, EPERM, EROFS, ...) does not clear by waiting and fails at once.
template <typename Call>
int RetryWhileBusy(Call call) {
  for (const uint32_t wait : common::kBusyWaitsMs) {
    const int result = call();
    if (result >= 0 || (errno != EBUSY && errno != ETXTBSY)) return result;
    timespec pause{0, static_cast<long>(wait) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return call();
}

// Opens a regular file for reading without waiting for a FIFO's writer;
// anything but a regular file is refused before a byte is read. Throws
// FileError.
int OpenRegularForReading(const std::string& path, struct stat& info);

// Writes all the bytes; false with errno set when a write fails.
bool WriteAll(int fd, std::span<const uint8_t> bytes);

// The folder part of a path, without its trailing separator ("." for a bare
// name, "/" for a file at the root).
std::string FolderOf(const std::string& path);

// Makes a new temporary file of the tool in folder, open for reading and
// writing, and sets path to it; -1 with errno the system's code when none
// can be made.
int CreateTemporaryFile(const std::string& folder, std::string& path);

// What the question before a replacement found out about its target.
struct Target {
  std::string path;    // the file itself, through any symbolic links
  std::string folder;  // the folder that holds it
  bool exists = false;
  struct stat info {};  // when it exists
};

// The one question asked before a file is put in path's place, shared by
// CheckReplacement and FileReplacement::Begin so that the two always agree.
Refusal CheckTarget(const std::string& path, Target& target);

}  // namespace platform::posix
