#include <windows.h>

#include <memory>
#include <string>

#include "platform/common.h"
#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/handle.h"
#include "platform/windows/retry.h"
#include "platform/windows/wide.h"

// One run at a time in a folder: the hidden lock file held open without
// sharing.
namespace platform {

using windows::Handle;
using windows::SystemPath;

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
  const auto open = [&] {
    return Handle(windows::calls::CreateFile(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  };
  Handle file = open();
  DWORD error = file ? NO_ERROR : GetLastError();
  for (const uint32_t wait : common::kLockProbeWaitsMs) {
    if (!HeldByAnother(error)) break;
    Sleep(wait);
    file = open();
    error = file ? NO_ERROR : GetLastError();
  }
  if (!file) {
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
