/*
 * Opens, reads and writes files through owned handles, giving failures as system codes; only
 * OpenExistingToRead turns them into a FileError. Opening and reading go through Retrying, while a
 * failed write is reported at once.
 */
#include "platform/windows/handle.h"

#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/retry.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform::windows {

DWORD WriteAll(HANDLE file, const uint8_t* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!calls::WriteFile(file, data, Chunk(size), &written, nullptr)) {
      return GetLastError();
    }
    // A success that wrote nothing would repeat this loop forever, so it counts as a failure.
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return NO_ERROR;
}

Handle OpenToRead(const std::wstring& path, DWORD& error) {
  Handle file;
  error = Retrying(Waits::kSharing, [&] {
    file = Handle(calls::CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Read inside the attempt, before Retrying sleeps or calls again and the code can change.
    return file ? NO_ERROR : GetLastError();
  });
  return file;
}

Handle OpenExistingToRead(const std::string& path) {
  DWORD error = NO_ERROR;
  const std::wstring wide = SystemPath(path);
  Handle file = OpenToRead(wide, error);
  if (file) return file;
  // A folder refuses to be opened as a file with an access denial.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError::NotRegularFile("CreateFileW", path);
  }
  // error still holds the open's own code, which the attribute query cannot overwrite as it can
  // GetLastError.
  throw FileError("CreateFileW", path, static_cast<int>(error));
}

// NO_ERROR with got 0, when size is not 0, is the end of the file.
DWORD ReadSome(HANDLE file, uint8_t* data, DWORD size, DWORD& got) {
  return Retrying(Waits::kSharing, [&] {
    got = 0;
    return calls::ReadFile(file, data, size, &got, nullptr) ? NO_ERROR : GetLastError();
  });
}

}  // namespace platform::windows
