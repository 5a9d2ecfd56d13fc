#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The operating system's services, as the tool uses them. One implementation
// per platform is chosen at build time (windows/ calls KERNEL32; posix/ is
// the Linux stand-in). Paths are byte strings in the system's own encoding.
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

// Copies a file, replacing an existing target; false when it cannot.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// The whole file, or nothing when it cannot be opened or read in full.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// Replaces the file at path with the bytes, never leaving a half-written
// file: the bytes go to a temporary file beside the target, which then takes
// the target's place. Returns false, with nothing written, when the target is
// read-only or no temporary file can be made. Throws std::runtime_error when
// writing fails after that; the target then holds what it held before.
// A symbolic link is written through: the file it names is replaced.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

// Writes one status line (code page 932 bytes, unchanged) with the
// platform's line end, then flushes.
void WriteStatusLine(std::string_view text);

// Prepares standard output for the run: binary mode, and on a Windows
// console the output code page 932 until the process ends.
void InitConsole();

// Lets the process keep memory it frees for the next file instead of handing
// it back to the system after each one, which would be faulted in again.
void InitHeap();

}  // namespace platform
