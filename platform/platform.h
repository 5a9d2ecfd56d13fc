#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

// The operating system's services, as the tool uses them. One implementation
// per platform is chosen at build time (windows/ calls KERNEL32; posix/ is
// the Linux stand-in). Paths and names are byte strings: the system's own
// bytes on Linux, UTF-8 on Windows (converted to UTF-16 at each system call).
namespace platform {

// The separator between the folders and the name in a path.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder that holds the running executable, ending with the separator.
std::string ToolFolder();

// Bare names of the entries (files and folders) of the current working folder
// that match one wildcard pattern such as "*.sav". No match is an empty list.
std::vector<std::string> ListMatches(const std::string& pattern);

// Whether anything, file or folder, exists at the path.
bool PathExists(const std::string& path);

// Creates one folder; false when it cannot.
bool CreateFolder(const std::string& path);

// Copies a regular file, replacing an existing target; false when it cannot.
// Anything else (a folder, a FIFO, a device) is refused without blocking,
// and a copy that fails part-way is removed.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// Flushes the contents of the files to disk; false when one cannot be.
bool FlushFiles(const std::vector<std::string>& paths);

// Flushes a folder's own entries (the names it holds) to disk, where the
// system needs that for a new or renamed entry to last; false on failure.
bool FlushFolder(const std::string& path);

// Removes the tool's own temporary files that a killed run left in folder,
// when they are older than an hour (younger ones may be another run's).
void RemoveStaleTemporaryFiles(const std::string& folder);

// The whole file, or nothing when it cannot be opened or read in full.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// A new file written in pieces in place of an existing one (or a new name),
// never leaving a half-written file: the pieces go to a temporary file beside
// the target, which takes the target's place only when Commit has flushed it.
// The new file keeps the old one's mode and, on Linux, its owner and group.
// A symbolic link is written through: the file it names is replaced.
// Destroyed before Commit has succeeded, it removes the temporary file and
// leaves the target as it was.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the temporary file for path. False, with nothing made, when the
  // target is read-only, when its owner and group cannot be given to the new
  // file (another user's save), or when no temporary file can be made there.
  [[nodiscard]] bool Begin(const std::string& path);

  // Appends bytes to the temporary file; throws std::runtime_error when that
  // fails (the temporary file is removed, the target stays as it was).
  void Write(std::span<const uint8_t> bytes);

  // Overwrites bytes already written, from offset on; the next Write still
  // appends. Throws as Write does.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

  // Flushes the temporary file to disk, puts it in the target's place and,
  // where the system needs that, flushes the folder that holds it; throws
  // std::runtime_error when that fails, as Write does (after the rename the
  // target is already whole).
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Replaces the file at path with the bytes through a FileReplacement: false,
// with nothing written, when Begin refuses; throws as Write and Commit do.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

// Whether FileReplacement::Begin would take path, found without making or
// changing anything: the file it names (through links) is a writable regular
// file, or nothing yet, in a folder where a new file can be made.
bool CanReplace(const std::string& path);

// Writes one status line: a text, then a name (a file name as listed, or
// digits), then a second text, with the platform's line end, in one write.
// Texts go out in the build's own form (code page 932 on Windows, UTF-8 on
// Linux); a failed write is dropped.
void WriteStatusLine(const messages::Text& text, std::string_view name = {},
                     const messages::Text& after = {});

// Prepares standard output for the run (binary mode on Windows; on Linux a
// reader that goes away must not end the run).
void InitConsole();

// Lets the process keep memory it frees for the next file instead of handing
// it back to the system after each one, which would be faulted in again.
void InitHeap();

}  // namespace platform
