/*
 * Provides the Windows versions of the basic path, folder and file operations. Paths come in as
 * UTF-8 and pass through SystemPath before each system call, while errors name the path as it was
 * given. Failures that must stop the caller are thrown as FileError; the questions and removals
 * answer with a value. Where cleanup or a retry comes between a failure and its report, the error
 * code is carried along in a variable.
 */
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
  // On success the count leaves out the final null; when the buffer is too small it is the size
  // needed, null included. A folder of 300 characters gives 301 against 260, the buffer grows to
  // 302, and the next call returns 300. A failure returns 0, which also ends the loop.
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
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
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
  // A device or a pipe may open as well, so the handle's type is asked before its attributes.
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)) {
    return Kind::kOther;
  }
  return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::kFolder : Kind::kFile;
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
  // DeleteFileW refuses a file marked read-only, so the attributes are reset first.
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
    // FILE_APPEND_DATA without the general right to write puts each write at the file's end. Other
    // programs may read meanwhile but not write, and one that already has the file open for
    // writing makes this open fail, which is what the retries wait out.
    file = Handle(CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? NO_ERROR : GetLastError();
  });
  if (!file) throw FileError("CreateFileW", path, static_cast<int>(error));
  if (const DWORD written = windows::WriteAll(file.get(), bytes.data(), bytes.size());
      written != NO_ERROR) {
    throw FileError("WriteFile", path, static_cast<int>(written));
  }
  if (flush && !FlushFileBuffers(file.get())) ThrowLastError("FlushFileBuffers", path);
  // A close can be where a network share reports the write that failed.
  if (!file.Close()) ThrowLastError("CloseHandle", path);
}

// No call flushes a folder's entries here: the file's own flush is what
// makes it last.
void MakeFileWithLastingName(const std::string& folder, const std::string& name,
                             std::span<const uint8_t> bytes) {
  const std::string path = JoinPath(folder, name);
  const std::wstring wide = SystemPath(path);
  // CREATE_NEW fails when the name is already there, so the deletion in fail can only meet a file
  // made by this call.
  Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("CreateFileW", path);
  const auto fail = [&](const char* call, DWORD error) {
    // The handle does not share deletion, so DeleteFileW would be refused while it is open. The
    // error arrives as an argument because both calls may replace the last error.
    file.Close();
    DeleteFileW(wide.c_str());
    throw FileError(call, path, static_cast<int>(error));
  };
  if (const DWORD written = windows::WriteAll(file.get(), bytes.data(), bytes.size());
      written != NO_ERROR) {
    fail("WriteFile", written);
  }
  if (!FlushFileBuffers(file.get())) fail("FlushFileBuffers", GetLastError());
  if (!file.Close()) fail("CloseHandle", GetLastError());
}

}  // namespace platform
