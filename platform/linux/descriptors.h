#pragma once

// Owned descriptors and the plain reads and writes of the Linux files
// layer. Not part of the platform's interface.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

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

// Opens a regular file for reading without waiting for a FIFO's writer;
// anything but a regular file is refused before a byte is read. Throws
// FileError.
int OpenRegularForReading(const std::string& path, struct stat& info);

// Writes all the bytes; false with errno set when a write fails.
bool WriteAll(int fd, std::span<const uint8_t> bytes);

}  // namespace platform::posix
