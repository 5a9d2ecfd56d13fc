#include <windows.h>

#include <optional>

#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/handle.h"
#include "platform/windows/sizes.h"
#include "platform/windows/target.h"
#include "platform/windows/wide.h"

namespace platform::windows {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path of the file an open handle names.
std::optional<std::string> FinalPath(HANDLE file) {
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetFinalPathNameByHandleW(file, resolved.data(), CheckedDword(resolved.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
         resolved.size()) {
    resolved.resize(n + 1);
  }
  if (n == 0) return std::nullopt;
  resolved.resize(n);
  return Narrow(resolved);
}

// The target's access list, read whole. Any failure but a short buffer means
// the new file could not be given it.
bool ReadAccessList(Target& target) {
  const std::wstring wide = SystemPath(target.path);
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    target.accessList.resize(size);
    if (calls::GetFileSecurity(wide.c_str(), DACL_SECURITY_INFORMATION,
                               size == 0 ? nullptr : target.accessList.data(), size, &size)) {
      return !target.accessList.empty();
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  return false;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string(".\\") : path.substr(0, separator + 1);
}

Refusal ExamineTarget(const std::string& path, Target& target) {
  target = Target{};
  target.path = path;
  const std::wstring wide = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : NO_ERROR;
  if (error == ERROR_PATH_NOT_FOUND) return Refusal::kFolder;
  if (error != ERROR_FILE_NOT_FOUND) {
    // Opened without asking for access, which no other program's sharing
    // refuses; a link is followed, a folder opened too so that it can be told.
    const Handle file(calls::CreateFile(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Refusal::kNotRegularFile;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Refusal::kReadOnly;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      std::optional<std::string> resolved = FinalPath(file.get());
      if (!resolved) return Refusal::kNotRegularFile;
      target.path = std::move(*resolved);
    }
    target.exists = true;
    target.attributes = info.dwFileAttributes;
    target.creation = info.ftCreationTime;
  }
  // The folder's access list decides whether a file can be added; nothing is
  // made to find out.
  const Handle folder(calls::CreateFile(SystemPath(FolderOf(target.path)).c_str(), FILE_ADD_FILE,
                                        kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return Refusal::kFolder;
  if (target.exists && !ReadAccessList(target)) return Refusal::kAccessList;
  return Refusal::kNone;
}

}  // namespace platform::windows

namespace platform {

Refusal CheckReplacement(const std::string& path) {
  windows::Target target;
  return windows::ExamineTarget(path, target);
}

}  // namespace platform
