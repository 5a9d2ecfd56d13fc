#include "platform/windows/temporary.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/common.h"
#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform::windows {
namespace {

// A temporary name that differs from call to call and from run to run.
std::string NewName() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return common::NewTemporaryName(static_cast<uint64_t>(now.QuadPart) ^
                                  (static_cast<uint64_t>(GetCurrentProcessId()) << 32));
}

}  // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::exchange(other.path_, {})),
      marked_(std::exchange(other.marked_, false)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Remove();
    file_ = std::move(other.file_);
    path_ = std::exchange(other.path_, {});
    marked_ = std::exchange(other.marked_, false);
  }
  return *this;
}

// Opened with DELETE access, which both the deletion mark and the rename
// through the handle need.
TemporaryFile TemporaryFile::Create(const std::string& folder, const std::string& reported) {
  TemporaryFile temp;
  DWORD error = NO_ERROR;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = JoinPath(folder, NewName());
    // Write access covers the attributes and times; WRITE_DAC lets the new
    // file take the old one's access list.
    Handle file(calls::CreateFile(SystemPath(path).c_str(), GENERIC_WRITE | WRITE_DAC | DELETE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file) {
      temp.file_ = std::move(file);
      temp.path_ = path;
      if (!temp.Mark(true)) {
        error = GetLastError();
        temp.Remove();
        throw FileError("SetFileInformationByHandle", reported, static_cast<int>(error));
      }
      return temp;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  throw FileError("CreateFileW", reported, static_cast<int>(error));
}

bool TemporaryFile::Mark(bool remove) noexcept {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  if (!calls::SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                         sizeof disposition)) {
    return false;
  }
  marked_ = remove;
  return true;
}

// The file has the name to once the rename returns, so the mark must be
// off before it: a marked file would be deleted under its new name. Windows
// has had the mark, its clearing and the rename by handle since Vista, and
// Wine has them all, so no other way is kept.
DWORD TemporaryFile::RenameTo(const std::wstring& to) {
  if (!Mark(false)) return GetLastError();
  // The name follows the structure, ended by a null character.
  std::vector<uint64_t> buffer(
      (offsetof(FILE_RENAME_INFO, FileName) + (to.size() + 1) * sizeof(wchar_t) + 7) / 8);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = CheckedDword(to.size() * sizeof(wchar_t));
  std::copy(to.c_str(), to.c_str() + to.size() + 1, rename->FileName);
  if (calls::SetFileInformationByHandle(file_.get(), FileRenameInfo, rename,
                                        CheckedDword(buffer.size() * sizeof(uint64_t)))) {
    path_.clear();
    return NO_ERROR;
  }
  const DWORD error = GetLastError();
  Mark(true);  // should this fail too, Remove deletes the file by its name
  return error;
}

// By its name as well: a file whose mark could not be set, and one made
// read-only after it was marked, which a file system may keep.
void TemporaryFile::Remove() noexcept {
  if (!path_.empty() && file_ && !marked_) Mark(true);
  file_.Close();
  marked_ = false;
  if (path_.empty()) return;
  const std::wstring wide = SystemPath(path_);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);  // a copy of a read-only file
  DeleteFileW(wide.c_str());
  path_.clear();
}

}  // namespace platform::windows

namespace platform {

void RemoveStaleTemporaryFiles(const std::string& folder) {
  WIN32_FIND_DATAW entry;
  const windows::FindHandle find(FindFirstFileW(
      windows::FullSystemPath(JoinPath(folder, std::string(common::kTemporaryPrefix) + "*"))
          .c_str(),
      &entry));
  if (!find) return;
  do {
    const std::string name = windows::Narrow(entry.cFileName);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !common::IsTemporaryName(name)) {
      continue;
    }
    const std::wstring path = windows::FullSystemPath(JoinPath(folder, name));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  } while (FindNextFileW(find.get(), &entry));
}

}  // namespace platform
