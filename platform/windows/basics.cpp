#include <windows.h>

#include <algorithm>

#include "platform/common.h"
#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/handle.h"
#include "platform/windows/retry.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {

using windows::Handle;
using windows::SystemPath;

std::string WorkingFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetCurrentDirectoryW(windows::CheckedDword(buffer.size()), buffer.data())) >=
         buffer.size()) {
    buffer.resize(n + 1);
  }
  if (n == 0) ThrowLastError("GetCurrentDirectoryW", ".");
  buffer.resize(n);
  return JoinPath(windows::Narrow(buffer), "");
}

namespace {

// What path names, a link followed: opened only to look at it, which no
// other program's hold on the file refuses.
Handle OpenToLookAt(const std::wstring& path) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

Kind KindOfPath(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  const Handle file = OpenToLookAt(wide);
  if (!file) {
    const DWORD error = GetLastError();
    const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                        error == ERROR_INVALID_NAME;
    // The link itself, when what it leads to is missing.
    return absent && GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? Kind::kNothing
                                                                                 : Kind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)) {
    return Kind::kOther;
  }
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::kFolder : Kind::kFile;
}

std::optional<int64_t> ModificationTime(const std::string& path) {
  const Handle file = OpenToLookAt(SystemPath(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  const uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
  // 100 ns ticks since 1601 to seconds since 1970.
  return static_cast<int64_t>(ticks / 10'000'000ull) - 11'644'473'600ll;
}

// The folder opened asking for the right to add a folder to it: the access
// list decides, and nothing is made.
bool CanCreateIn(const std::string& folder) {
  const Handle handle(CreateFileW(SystemPath(folder.empty() ? "." : folder).c_str(),
                                  FILE_ADD_SUBDIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return static_cast<bool>(handle);
}

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(SystemPath(path).c_str(), nullptr))
    ThrowLastError("CreateDirectoryW", path);
}

bool RemoveFile(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(wide.c_str());
}

bool RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryW(SystemPath(path).c_str());
}

void AppendToFile(const std::string& path, std::span<const uint8_t> bytes, bool flush) {
  const std::wstring wide = SystemPath(path);
  Handle file;
  const DWORD error = windows::Retrying(windows::Waits::kSharing, [&] {
    file = Handle(CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? NO_ERROR : GetLastError();
  });
  if (!file) throw FileError("CreateFileW", path, static_cast<int>(error));
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), windows::Chunk(bytes.size()), &written, nullptr)) {
      ThrowLastError("WriteFile", path);
    }
    if (written == 0) throw FileError("WriteFile", path, ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
  }
  if (flush && !FlushFileBuffers(file.get())) ThrowLastError("FlushFileBuffers", path);
}

struct FolderLock::State {
  Handle file;
};

FolderLock::FolderLock() = default;
FolderLock::~FolderLock() = default;

namespace {

bool HeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool Refuses(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

// The folder opened asking for the right to add a file to it, which its
// access list grants or refuses without anything being made: NO_ERROR, or
// the code it failed with.
DWORD AddingAFile(const std::string& folder) {
  const Handle handle(
      windows::calls::CreateFile(SystemPath(folder.empty() ? "." : folder).c_str(), FILE_ADD_FILE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle ? NO_ERROR : GetLastError();
}

}  // namespace

// A file held open without sharing: a second run cannot open it, and the
// system closes (and deletes) it when the process ends, however it ends.
// Windows cannot lock a folder itself without also refusing every other
// program that opens it. A denial is the folder's where no lock file is
// there yet (one in its place, a folder say, is denied too) or the folder
// refuses a new file; a write-protected medium takes none.
bool FolderLock::Acquire(const std::string& folder) {
  state_.reset();
  const std::string path = JoinPath(folder, common::kLockName);
  const std::wstring wide = SystemPath(path);
  Handle file(windows::calls::CreateFile(
      wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (HeldByAnother(error)) return false;
    const FileError failure("CreateFileW", path, static_cast<int>(error));
    const bool noLockFile = GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (error == ERROR_WRITE_PROTECT ||
        (error == ERROR_ACCESS_DENIED && (noLockFile || Refuses(AddingAFile(folder))))) {
      throw FolderTakesNoFile(failure);
    }
    throw failure;
  }
  state_ = std::make_unique<State>(State{std::move(file)});
  return true;
}

// Only a lock file that exists can be held; one that a power cut left
// behind opens, and stays where it is. One not held in a folder whose
// access list refuses a new file is told as Acquire would tell it.
bool FolderLock::HeldElsewhere(const std::string& folder) {
  const std::string path = JoinPath(folder, common::kLockName);
  const Handle file(windows::calls::CreateFile(SystemPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD error = file ? NO_ERROR : GetLastError();
  if (HeldByAnother(error)) return true;
  if (error != NO_ERROR && error != ERROR_FILE_NOT_FOUND) {
    throw FileError("CreateFileW", path, static_cast<int>(error));
  }
  const DWORD adding = AddingAFile(folder);
  if (Refuses(adding)) {
    throw FolderTakesNoFile(FileError("CreateFileW", folder, static_cast<int>(adding)));
  }
  return false;
}

}  // namespace platform
