#include <windows.h>
// windows.h maps ReplaceFile to its own ReplaceFileA.
#undef ReplaceFile

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

using windows::SystemPath;

// The folder part of path, with its separator, for GetTempFileNameW.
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

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  return CopyFileW(SystemPath(from).c_str(), SystemPath(to).c_str(), FALSE);
}

// No save comes near 4 GiB, and the container's size fields are 32 bits, so
// a file whose size has a high part is not read at all.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
    CloseHandle(file);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(size);
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + done, size - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  if (done != size) return std::nullopt;
  return bytes;
}

struct FileReplacement::State {
  std::wstring target;
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;

  // Closes and removes the temporary file, then reports what failed.
  [[noreturn]] void Fail(const char* what) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    DeleteFileW(temp.c_str());
    temp.clear();
    throw std::runtime_error(std::string(what) + " failed for " + windows::Narrow(target));
  }
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() {
  if (state_ && !state_->temp.empty()) {
    if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
    DeleteFileW(state_->temp.c_str());
  }
}

bool FileReplacement::Begin(const std::string& path) {
  std::wstring target = SystemPath(path);
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::optional<std::wstring> resolved = FinalPath(target);
    if (!resolved) return false;
    target = *resolved;
    attributes = GetFileAttributesW(target.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return false;
  }

  // GetTempFileNameW writes up to MAX_PATH characters, whatever the folder.
  const std::wstring folder = FolderOf(target);
  wchar_t temp[MAX_PATH];
  if (folder.size() > MAX_PATH - 14 || GetTempFileNameW(folder.c_str(), L"svc", 0, temp) == 0) {
    return false;
  }
  HANDLE file =
      CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(temp);
    return false;
  }
  state_ = std::make_unique<State>();
  state_->target = target;
  state_->temp = temp;
  state_->file = file;
  return true;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (!WriteAll(state_->file, bytes.data(), bytes.size())) state_->Fail("WriteFile");
}

void FileReplacement::Commit() {
  State& s = *state_;
  if (!FlushFileBuffers(s.file)) s.Fail("FlushFileBuffers");
  const BOOL closed = CloseHandle(s.file);
  s.file = INVALID_HANDLE_VALUE;
  if (!closed) s.Fail("CloseHandle");
  if (!MoveFileExW(s.temp.c_str(), s.target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    s.Fail("MoveFileExW");
  }
  s.temp.clear();
}

// Not yet flushed: each copy and folder is left to the system's own timing.
bool FlushFiles(const std::vector<std::string>&) { return true; }
bool FlushFolder(const std::string&) { return true; }
void RemoveStaleTemporaryFiles(const std::string&) {}

}  // namespace platform
