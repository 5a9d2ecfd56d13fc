#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The operating system's services, as the tool uses them. One implementation
// per platform is chosen at build time (windows/ calls KERNEL32; linux/ the
// POSIX calls and the few only Linux has). Paths and names are byte strings: the system's own
// bytes on Linux, UTF-8 on Windows (converted to UTF-16 at each system call).
// A failing system call throws FileError where the caller must stop; the
// questions that only look (Kind, CheckReplacement, ...) answer instead.
namespace platform {

// The separator between the folders and the name in a path.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Windows programs take "/?" for help.
inline constexpr bool kSlashHelpOption = true;
// Without an argument the game folder is the one that holds the tool.
inline constexpr bool kDefaultFolderIsTheTools = true;
// The line end of the text files the tool writes, as the system's own
// editors expect it.
inline constexpr std::string_view kLineEnd = "\r\n";
// Whether the file system takes "backup01" for "Backup01".
inline constexpr bool kNamesIgnoreCase = true;
// Players drop folders onto the tool (and the scripts beside it) to run it.
inline constexpr bool kFoldersAreDropped = true;
// A replaced file keeps its access list (Linux: its owner), which is what a
// save may be skipped for.
inline constexpr bool kKeepsAccessLists = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kSlashHelpOption = false;
inline constexpr bool kDefaultFolderIsTheTools = false;
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr bool kNamesIgnoreCase = false;
inline constexpr bool kFoldersAreDropped = false;
inline constexpr bool kKeepsAccessLists = false;
#endif

// ---- Failures

// What a failure means to the person running the tool.
enum class Cause {
  kDiskFull,        // no space left, or over a quota
  kInUse,           // another program holds the file (sharing, lock, busy)
  kNoPermission,    // access denied, read-only file system
  kNotRegularFile,  // a folder, FIFO, socket or device named like a file
  kOther,
};

// A system call that failed: the call's name ("open", "CreateFileW"), the
// path it was given and the system's own code (errno on Linux, GetLastError
// on Windows), all captured at the call, before any cleanup could overwrite
// the code. code() is that number in std::system_category().
class FileError : public std::system_error {
 public:
  // The cause is the code's own.
  FileError(std::string call, std::string path, int code);
  // A cause that the call's context tells better than its code does.
  FileError(std::string call, std::string path, int code, Cause cause);
  // A path that is not a regular file where one is needed; call names the
  // test that found it ("fstat", "GetFileType"), which did not fail: the
  // error has no system code (code() is 0).
  static FileError NotRegularFile(std::string call, std::string path);

  const std::string& call() const noexcept { return call_; }
  const std::string& path() const noexcept { return path_; }
  Cause cause() const noexcept { return cause_; }
  // Whether the system gave a code; no failing call gives 0.
  bool HasCode() const noexcept { return code().value() != 0; }

 private:
  std::string call_;
  std::string path_;
  Cause cause_;
};

// Thrown by FileReplacement::Commit when the new file has taken the target's
// name but the folder that holds it could not be flushed: the new file is in
// place, and its name may not outlast a power cut.
class FolderNotFlushed : public FileError {
 public:
  explicit FolderNotFlushed(const FileError& error) : FileError(error) {}
};

// Throws FileError for call on path with the system's last error (errno or
// GetLastError), read before anything else runs.
[[noreturn]] void ThrowLastError(const char* call, const std::string& path);

// ---- The process

// Prepares the process for a run, before anything else: standard
// descriptors 0-2 that are closed are opened on the null device (so that no
// file of the tool ever lands there), a reader that goes away does not end
// the run (Linux), standard output and error are binary (Windows).
void InitProcess();

enum class StandardStream { kInput, kOutput, kError };

// Whether a standard stream (output unless named) is a console a person
// uses (a terminal on Linux; a handle GetConsoleMode accepts on Windows),
// not a pipe or a file.
bool IsConsole(StandardStream stream = StandardStream::kOutput);

// Keys typed at the terminal on standard input while the run goes on are not
// shown (Linux: its echo is off), until DiscardTypedInput or the end of the
// process, however it ends short of SIGKILL: at exit and on SIGINT, SIGTERM,
// SIGHUP and SIGQUIT the terminal gets its settings back. Nothing on a pipe
// or a file, or for a process in the terminal's background; nothing on
// Windows, whose console shows keys only to a program that reads them.
void HideTypedInput();

// Drops whatever was typed at the console while the run went on, so that
// the final wait waits for a fresh Enter, and shows typed keys again.
// Nothing on a pipe or a file.
void DiscardTypedInput();

// The arguments the tool was started with, without the program's own name:
// as given on Linux; on Windows from the system's UTF-16 command line as
// UTF-8, so that a dropped path with any characters arrives whole.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The folder a run works on when it is given none, ending with the
// separator: the working folder on Linux (a tool on PATH works where it is
// started), the folder that holds the executable on Windows (a double-click,
// a shortcut's "Start in" or "Run as administrator" may start it anywhere).
std::string DefaultGameFolder();

// How many processors this process may run on: its affinity (taskset, start
// /affinity, a job object's limit), at least 1.
uint32_t UsableProcessors();

// Lets the process keep memory it frees for the next file instead of handing
// it back to the system after each one, which would be faulted in again.
void InitHeap();

// Hands the heap's free pages back to the system now, beyond what InitHeap
// lets it keep: for a thread about to wait, or whose next file is smaller.
void ReturnFreeHeap();

// Whether the language the system shows its user is Japanese: on Linux
// LC_ALL, else LC_MESSAGES, else LANG starts with "ja"; on Windows the
// user's interface language.
bool SystemLanguageIsJapanese();

// Writes one line of UTF-8 text to standard output, with the platform's
// line end, in one write; one cut short goes on with the rest. A console
// gets it as it is (UTF-16 on Windows); a pipe or a file gets UTF-8 on Linux
// and code page 932 bytes on Windows. A byte that starts no valid sequence
// is shown as "?". A failed write drops the rest of the line. Standard
// error, when named, gets the same treatment.
void WriteLine(std::string_view text, StandardStream to = StandardStream::kOutput);

// ---- Interrupts

// From here on an interrupt does not end the process at once: Ctrl+C,
// Ctrl+Break, the console window closed, logoff and shutdown on Windows;
// SIGINT, SIGTERM and SIGHUP on Linux. It is noted, and the run asks
// InterruptRequested() between two files, then ends as it would after a
// stop. A second interrupt ends the process at once, as the system would
// have ended it (Linux: the terminal's settings put back first, see
// HideTypedInput); that is still safe, as every file is whole at every moment.
// A signal the starter ignores (nohup) stays ignored. Where the system
// refuses the handler, interrupts end the process at once, as before.
void CatchInterrupts();

// Whether an interrupt has come since CatchInterrupts.
bool InterruptRequested();

// Whether the system will end the process within seconds whatever it does
// (Windows: the console window closed, logoff, shutdown): the file in hand
// is abandoned (its temporary file removed) rather than finished.
// Always false on Linux.
bool InterruptIsUrgent();

// Thrown before a new file takes its name when InterruptIsUrgent: the file
// in hand is abandoned, its temporary file removed, the target as it was.
class Abandoned : public std::runtime_error {
 public:
  Abandoned() : std::runtime_error("abandoned: the system ends the process") {}
};

// Calls start with every thread it starts kept from interrupts: they reach
// the threads already running (the run's), where the handler tells a second
// interrupt from the first one at a time. Two interrupts taken on two threads
// at once could both count as the first, or end the process by the first.
// (Linux: the signals are blocked while start runs, and a new thread takes
// the mask of its starter. Windows: the handler runs on a thread of its own.)
void StartThreadsWithoutInterrupts(const std::function<void()>& start);

// The run is over (its record ended): an interrupt from here on (during the
// final wait for Enter) ends the process at once, as before CatchInterrupts.
// On Windows this also lets a waiting close/logoff/shutdown handler return
// at once.
void StopCatchingInterrupts();

// ---- Paths and folders

// folder and name with one separator between them; folder may end with a
// separator or not. An empty folder gives name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether the text after the last '.' of name is extension, ignoring ASCII
// case. A name without a '.' has no extension; ".sav" has the extension
// "sav", as the system's own wildcard "*.sav" sees it.
bool HasExtension(std::string_view name, std::string_view extension);

// Whether two texts are the same but for the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whether two names name the same entry of one folder: ASCII case ignored
// where the file system ignores it (kNamesIgnoreCase), byte for byte
// elsewhere.
bool SameFileName(std::string_view a, std::string_view b);

// The folder that holds the running executable, ending with the separator.
std::string ToolFolder();

// The current working folder, absolute, ending with the separator.
std::string WorkingFolder();

// The path made absolute against the working folder, as the system would
// resolve it; unchanged when it already is.
std::string AbsolutePath(const std::string& path);

// Where the system keeps what an old 32-bit program writes into folder,
// ending with the separator, when folder lies under Program Files, Program
// Files (x86) or the Windows folder (names compared ignoring ASCII case),
// whether or not anything is kept there: such a program's writes there go
// to the user's VirtualStore (%LOCALAPPDATA%\VirtualStore\ and folder's path
// after its drive), and it reads them back from there. Always nothing on
// Linux, which keeps no such store.
std::optional<std::string> VirtualStoreFolderOf(const std::string& folder);

// What is at a path, links followed. kNothing only where nothing is (a
// path through a file included); a link leading nowhere, a device and
// whatever the system will not let the tool look at are kOther.
enum class Kind { kNothing, kFile, kFolder, kOther };
Kind KindOfPath(const std::string& path);

// Whether anything, file or folder (or a link, even one leading nowhere),
// exists at the path.
bool PathExists(const std::string& path);

// Whether the path itself is a symbolic link (a name-surrogate reparse point
// (symbolic link, junction, mount point) on Windows), whatever it leads to;
// other reparse points, such as cloud placeholders, are no links.
bool IsLink(const std::string& path);

// Bare names of the entries (files and folders) of folder that have the
// extension (HasExtension), in the platform's listing order: sorted on
// Linux, where the directory's own order changes from copy to copy; as the
// system lists them on Windows, whose wildcard also matches short names
// ("x.savedata" for "*.sav"), which are left out. No match is an empty list.
std::vector<std::string> ListWithExtension(const std::string& folder, std::string_view extension);

// Whether this process may make a new entry in folder, found without making
// one.
bool CanCreateIn(const std::string& folder);

// The bytes this user may still write on the volume that holds folder
// (quotas and reserved blocks counted out); nothing when the system cannot
// tell.
std::optional<uint64_t> FreeSpace(const std::string& folder);

// Creates one folder; throws FileError when it cannot.
void MakeFolder(const std::string& path);

// Removes a file the tool made (a read-only one too); false when it cannot.
bool RemoveFile(const std::string& path);

// Removes an empty folder; false when it cannot.
bool RemoveEmptyFolder(const std::string& path);

// Flushes a folder's own entries (the names it holds) to disk, where the
// system needs that for a new or renamed entry to last. Throws FileError;
// a file system that cannot flush folders at all is no failure.
void FlushFolder(const std::string& path);

// Removes the tool's own temporary files that a killed run left in folder,
// whatever their age. Called while the game folder's FolderLock is held: no
// other run can be writing there then, so every one of them is a leftover.
void RemoveStaleTemporaryFiles(const std::string& folder);

// One run at a time in a folder. Held until destroyed; the system drops it
// when the process ends however it ends, so it is never stale.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the folder's lock: false when another process holds it. Any other
  // failure (the folder cannot be opened, the lock cannot be made or taken)
  // throws FileError: a run that cannot lock does not run. Where the lock is
  // a file of its own (Windows) that the folder will not take, the error is
  // FolderTakesNoFile.
  [[nodiscard]] bool Acquire(const std::string& folder);

  // Whether another process holds the folder's lock now, found without
  // keeping it and without making anything. Throws as Acquire; a folder
  // whose access list refuses a new file throws FolderTakesNoFile.
  static bool HeldElsewhere(const std::string& folder);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The lock file could not be made because the folder takes no new file (its
// access list, a write-protected medium): no backup folder could be made
// there either. The error of the call that found it.
class FolderTakesNoFile : public FileError {
 public:
  explicit FolderTakesNoFile(const FileError& error) : FileError(error) {}
};

// ---- Reading

// A regular file read from its start, piece by piece, through a handle of
// its own, so that a large file need not be held whole.
class FileReader {
 public:
  // Throws FileError when path cannot be opened, or is not a regular file.
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The file's size when it was opened.
  uint64_t size() const { return size_; }

  // Fills into from where the last read ended, never past size(): fewer
  // bytes only at size(), or when the file ends before it (a kernel's
  // attribute file, one cut short while it is read), which whole() then
  // says. A read error throws FileError; it never passes for the end.
  size_t Read(std::span<uint8_t> into);

  // Every byte up to size() has been read.
  bool whole() const { return done_ == size_; }

 private:
  // One read of the system's from where the last ended: 0 at the end.
  size_t ReadSome(std::span<uint8_t> into);

  struct State;
  std::unique_ptr<State> state_;
  uint64_t size_ = 0;
  uint64_t done_ = 0;
};

// The whole file; nothing when it is larger than limit or yields fewer bytes
// than its size says. Throws FileError when it cannot be opened or read, or
// is not a regular file.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path,
                                                  uint64_t limit = UINT32_MAX);

// Appends bytes to a file (made when missing), flushed when asked.
// Throws FileError.
void AppendToFile(const std::string& path, std::span<const uint8_t> bytes, bool flush);

// Makes the file name in folder, holding bytes, for a file whose name must
// last before anything that follows it while its bytes need not: where a
// folder's flush makes a name last (Linux) the folder is flushed and the
// bytes left to the system, so that a power cut may leave the file empty;
// where none does (Windows) the file itself is flushed. A file that cannot
// be written whole is removed. Throws FileError, also when name exists.
void MakeFileWithLastingName(const std::string& folder, const std::string& name,
                             std::span<const uint8_t> bytes);

// ---- The one durable write path

// Why a file cannot be put in a path's place.
enum class Refusal {
  kNone,            // it can
  kNotRegularFile,  // a folder, FIFO, socket, device, or a link leading nowhere
  kReadOnly,        // the target is read-only
  kOwner,           // the target's owner and group cannot be given to a new file
  kAccessList,      // the target's access list cannot be read or carried over
  kFolder,          // no new file can be made in the folder that holds it
};

// Whether a commit flushes the folder that holds its new name (where the
// system needs that for the name to last): kNo for many files committed
// into one folder, which is then flushed once.
enum class FolderFlush { kNo, kYes };

// Whether FileReplacement::Begin would take path, found without making or
// changing anything: the same tests Begin makes.
Refusal CheckReplacement(const std::string& path);

// A new file in place of an existing one (or a new name), never leaving a
// half-written file under the target's name: the bytes go to a hidden
// temporary file beside the target, which gets its metadata, is flushed
// through the handle that wrote it, and only then is renamed to the
// target's name. Destroyed before Commit has succeeded, it removes the
// temporary file and leaves the target as it was.
//
// Begin and BeginCopy first drop a replacement under way, its temporary
// file removed; one that is refused or throws leaves nothing under way and
// no temporary file. A call that throws FileError ends the replacement the
// same way, as a Commit that succeeds does: after either, every call but
// Begin and BeginCopy throws std::logic_error.
//
// The new file keeps the target's metadata (mode, owner and group on Linux;
// attributes, access list and creation time on Windows). A symbolic link is
// written through: the file it names is replaced.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes the temporary file for path: kNone when it is made, else the
  // refusal, with nothing made. Throws FileError when the temporary file
  // cannot be made for a reason the refusals do not cover.
  [[nodiscard]] Refusal Begin(const std::string& path);

  // As Begin, for a copy of the regular file source: the new file gets
  // source's bytes, mode (attributes) and modification time; its owner and
  // group are the target's when it exists, else source's where the system
  // allows that (Linux as root). Each piece read is shown to seen, in order,
  // once it is written, so that the caller can sum the bytes without reading
  // the copy again. Throws FileError when source cannot be read (not a
  // regular file included).
  using CopySeen = std::function<void(std::span<const uint8_t>)>;
  [[nodiscard]] Refusal BeginCopy(const std::string& source, const std::string& path,
                                  const CopySeen& seen = {});

  // Appends bytes to the temporary file; throws FileError (the temporary
  // file is removed, the target stays as it was).
  void Write(std::span<const uint8_t> bytes);

  // Overwrites bytes already written, from offset on; the next Write still
  // appends. Throws as Write does.
  void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

  // Sets the new file's metadata and starts writing it to disk without
  // waiting, so that many files can be flushed with one wait. Optional.
  void StartFlush();

  // Sets the new file's metadata and flushes it to disk through its own
  // handle, waiting. Throws FileError. The target is not touched yet.
  void Flush();

  // Flushes (unless Flush did), renames the temporary file to the target's
  // name and, with FolderFlush::kYes where the system needs it, flushes the folder
  // that holds it. Throws FileError, the target as it was; a folder flush
  // that fails after the rename throws FolderNotFlushed, the new file in
  // place. Returns the folder that holds the new name, for a caller that
  // flushes it later (FlushFolder), once for many files.
  std::string Commit(FolderFlush folderFlush = FolderFlush::kYes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
