#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

using windows::FullSystemPath;
using windows::SystemPath;

// Temporary files are ".saveconv-" and six letters or digits: hidden, and an
// extension that no save pattern lists, even through a short 8.3 name.
constexpr std::wstring_view kTempPrefix = L".saveconv-";
constexpr size_t kTempRandomLength = 6;

// Leftovers younger than this may belong to a run still going on.
constexpr uint64_t kStaleAge100ns = 3600ull * 10'000'000ull;

// Attributes a replaced save keeps. Read-only saves are never replaced, and
// the archive bit is set as for any file that has been written.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The folder part of path, with its separator.
std::wstring FolderOf(const std::wstring& path) {
  size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : path.substr(0, separator + 1);
}

// The file a symbolic link leads to, as a plain path; nothing when the link
// leads nowhere.
std::optional<std::wstring> FinalPath(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetFinalPathNameByHandleW(file, resolved.data(), resolved.size(),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
         resolved.size()) {
    resolved.resize(n + 1);
  }
  CloseHandle(file);
  if (n == 0) return std::nullopt;
  resolved.resize(n);
  return resolved;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Six letters or digits that differ from call to call and from run to run.
std::wstring RandomPart() {
  static uint64_t state = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  state += 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(now.QuadPart) ^
           (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
  uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  constexpr wchar_t kDigits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring part;
  for (size_t i = 0; i < kTempRandomLength; ++i, mixed /= 36) part += kDigits[mixed % 36];
  return part;
}

bool IsTemporaryName(std::wstring_view name) {
  if (!name.starts_with(kTempPrefix) || name.size() != kTempPrefix.size() + kTempRandomLength) {
    return false;
  }
  return std::all_of(name.begin() + kTempPrefix.size(), name.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
  });
}

// A new hidden temporary file in folder, open for writing; its path in path.
HANDLE CreateTemporaryFile(const std::wstring& folder, std::wstring& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder;
    path += kTempPrefix;
    path += RandomPart();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  path.clear();
  return INVALID_HANDLE_VALUE;
}

// Gives the new file the old one's access list and creation time, as a
// replacement in place would have them. False when the access list cannot
// be carried over; a file system without one has nothing to carry.
bool TakeOver(const std::wstring& target, HANDLE file) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
    SetFileTime(file, &data.ftCreationTime, nullptr, nullptr);
  }
  DWORD size = 0;
  GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return true;
  std::vector<uint8_t> security(size);
  if (!GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, security.data(), size, &size)) {
    return true;
  }
  return SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, security.data());
}

// Another program (a virus scanner, the search indexer, a sync client) may
// hold a file for a moment: a refusal that can be that is tried again after
// a growing wait, about 1.5 s in all. A read-only file's refusal does not
// clear, nor does a folder's, so neither is waited for.
constexpr DWORD kRetryWaitsMs[] = {50, 100, 200, 400, 800};

bool MayClear(DWORD error, const std::wstring& path) {
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
      error != ERROR_ACCESS_DENIED) {
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Runs attempt (true on success, the system's error left in GetLastError)
// until it succeeds, fails for good or the waits are used up.
template <typename Attempt>
bool Retrying(const std::wstring& path, Attempt attempt) {
  for (DWORD wait : kRetryWaitsMs) {
    if (attempt()) return true;
    if (!MayClear(GetLastError(), path)) return false;
    Sleep(wait);
  }
  return attempt();
}

bool IsRegularFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

// A copy that fails is removed when this call made it, so that no backup
// differs from its original; an older file at the target (never there for a
// fresh backup folder) is left, as it may be the source itself.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  if (!IsRegularFile(GetFileAttributesW(source.c_str()))) return false;
  const bool existed = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Reading is not what a read-only source refuses, so only the target's
  // read-only state (a new file has none) rules out a wait.
  if (Retrying(target, [&] { return CopyFileW(source.c_str(), target.c_str(), FALSE); })) {
    return true;
  }
  if (!existed) {
    // A copy of a read-only save is read-only too.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(target.c_str());
  }
  return false;
}

// No save comes near 4 GiB, and the container's size fields are 32 bits, so
// a file whose size has a high part is not read at all.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  std::vector<uint8_t> bytes;
  const auto attempt = [&] {
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    bytes.assign(size, 0);
    DWORD done = 0;
    DWORD error = NO_ERROR;
    while (done < size) {
      DWORD got = 0;
      if (!ReadFile(file, bytes.data() + done, size - done, &got, nullptr)) {
        error = GetLastError();  // a range another program has locked
        break;
      }
      if (got == 0) {
        error = ERROR_HANDLE_EOF;
        break;
      }
      done += got;
    }
    CloseHandle(file);
    SetLastError(error);
    return done == size;
  };
  if (!Retrying(wide, attempt)) return std::nullopt;
  return bytes;
}

// Each file opened for writing, which FlushFileBuffers needs; a copy of a
// read-only save is made writable for that moment.
bool FlushFiles(const std::vector<std::string>& paths) {
  bool flushed = true;
  for (const std::string& path : paths) {
    const std::wstring wide = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) flushed = false;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (readOnly && !SetFileAttributesW(wide.c_str(), attributes)) flushed = false;
  }
  return flushed;
}

// Each replacement is moved in place written through, and NTFS journals its
// folder entries: a folder has nothing of its own to flush.
void FlushFolder(const std::string&) {}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  std::wstring prefix = FullSystemPath(folder);
  if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/') prefix += L'\\';
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((prefix + std::wstring(kTempPrefix) + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const uint64_t now = ticks(nowTime);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsTemporaryName(entry.cFileName)) {
      continue;
    }
    const uint64_t written = ticks(entry.ftLastWriteTime);
    if (written < now && now - written > kStaleAge100ns) {
      DeleteFileW((prefix + entry.cFileName).c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

struct FileReplacement::State {
  std::wstring target;
  std::wstring temp;
  DWORD targetAttributes = INVALID_FILE_ATTRIBUTES;  // none: a new name
  HANDLE file = INVALID_HANDLE_VALUE;
  std::optional<DWORD> copyAttributes;  // a copy shows its source's
  bool flushed = false;

  void RemoveTemporaryFile() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!temp.empty()) {
      SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp.c_str());
    }
    temp.clear();
  }

  // Removes the temporary file, then reports what failed with the code it
  // failed with.
  [[noreturn]] void Fail(const char* what) {
    const DWORD code = GetLastError();
    RemoveTemporaryFile();
    throw FileError(what, windows::Narrow(target), static_cast<int>(code));
  }
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  if (state_) state_->RemoveTemporaryFile();
}

Refusal FileReplacement::Begin(const std::string& path) {
  std::wstring target = SystemPath(path);
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::optional<std::wstring> resolved = FinalPath(target);
    if (!resolved) return Refusal::kNotRegularFile;
    target = *resolved;
    attributes = GetFileAttributesW(target.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Refusal::kNotRegularFile;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Refusal::kReadOnly;
  }

  auto state = std::make_unique<State>();
  state->file = CreateTemporaryFile(FolderOf(target), state->temp);
  if (state->file == INVALID_HANDLE_VALUE) return Refusal::kFolder;
  // A save whose access list cannot be kept is left as it was, as a
  // read-only one is.
  if (attributes != INVALID_FILE_ATTRIBUTES && !TakeOver(target, state->file)) {
    state->RemoveTemporaryFile();
    return Refusal::kAccessList;
  }
  state->target = std::move(target);
  state->targetAttributes = attributes;
  state_ = std::move(state);
  return Refusal::kNone;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (!WriteAll(state_->file, bytes.data(), bytes.size())) state_->Fail("WriteFile");
}

void FileReplacement::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  State& s = *state_;
  LARGE_INTEGER end{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(s.file, LARGE_INTEGER{}, &end, FILE_CURRENT) ||
      !SetFilePointerEx(s.file, at, nullptr, FILE_BEGIN) ||
      !WriteAll(s.file, bytes.data(), bytes.size()) ||
      !SetFilePointerEx(s.file, end, nullptr, FILE_BEGIN)) {
    s.Fail("WriteFile");
  }
}

// The move is written through, so there is no folder to flush after it.
Refusal FileReplacement::BeginCopy(const std::string& source, const std::string& path) {
  const std::wstring wide = SystemPath(source);
  HANDLE from = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (from == INVALID_HANDLE_VALUE) ThrowLastError("CreateFileW", source);
  struct Closer {
    HANDLE handle;
    ~Closer() { CloseHandle(handle); }
  } closer{from};
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(from, &info))
    ThrowLastError("GetFileInformationByHandle", source);
  if (GetFileType(from) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError::NotRegularFile("GetFileType", source);
  }
  const Refusal refusal = Begin(path);
  if (refusal != Refusal::kNone) return refusal;
  State& s = *state_;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      const DWORD code = GetLastError();
      s.RemoveTemporaryFile();
      throw FileError("ReadFile", source, static_cast<int>(code));
    }
    if (got == 0) break;
    if (!WriteAll(s.file, buffer.data(), got)) s.Fail("WriteFile");
  }
  if (!SetFileTime(s.file, &info.ftCreationTime, nullptr, &info.ftLastWriteTime)) {
    s.Fail("SetFileTime");
  }
  s.copyAttributes =
      info.dwFileAttributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  return Refusal::kNone;
}

// Windows has no flush that starts without waiting; Flush does the work.
void FileReplacement::StartFlush() {}

void FileReplacement::Flush() {
  State& s = *state_;
  if (s.flushed) return;
  if (!FlushFileBuffers(s.file)) s.Fail("FlushFileBuffers");
  s.flushed = true;
}

// The move is written through, so there is no folder to flush after it.
void FileReplacement::Commit(bool) {
  State& s = *state_;
  Flush();
  const BOOL closed = CloseHandle(s.file);
  s.file = INVALID_HANDLE_VALUE;
  if (!closed) s.Fail("CloseHandle");

  // The new file shows the old one's attributes before it takes its place
  // (a new name: a plain visible file; a copy: its source's). The move is
  // written through, and unlike ReplaceFileW under Wine it leaves nothing
  // behind when refused.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (s.copyAttributes) {
    attributes = *s.copyAttributes == 0 ? FILE_ATTRIBUTE_NORMAL : *s.copyAttributes;
  } else if (s.targetAttributes != INVALID_FILE_ATTRIBUTES) {
    attributes |= s.targetAttributes & kKeptAttributes;
  }
  if (!SetFileAttributesW(s.temp.c_str(), attributes)) s.Fail("SetFileAttributesW");
  if (!Retrying(s.target, [&] {
        return MoveFileExW(s.temp.c_str(), s.target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      })) {
    s.Fail("MoveFileExW");
  }
  s.temp.clear();
}

}  // namespace platform
