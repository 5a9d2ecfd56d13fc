#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace platform::windows {

// A handle this code owns: closed when its owner goes, however it goes.
// INVALID_HANDLE_VALUE and the null handle (some calls give either) are none.
template <BOOL(WINAPI* kClose)(HANDLE)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(HANDLE handle) : handle_(handle) {}
  ~Owned() { Close(); }
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  HANDLE get() const noexcept { return handle_; }
  explicit operator bool() const noexcept {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }

  // Closes now, for a caller that must know whether the close failed (the
  // system's code is then in GetLastError). Nothing to close is success.
  BOOL Close() noexcept {
    const bool open = static_cast<bool>(*this);
    const HANDLE handle = Release();
    return open ? kClose(handle) : TRUE;
  }

 private:
  HANDLE Release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file, folder or device opened by CreateFileW.
using Handle = Owned<CloseHandle>;
// A listing begun by FindFirstFileW.
using FindHandle = Owned<FindClose>;

// Opens an existing file to read it, sharing reads only (no one writes it
// meanwhile), waiting while another program holds it. error is NO_ERROR, or
// the code of the last attempt.
Handle OpenToRead(const std::wstring& path, DWORD& error);

// As OpenToRead, for a path as the tool holds it; throws FileError when the
// file cannot be opened, NotRegularFile for a folder.
Handle OpenExistingToRead(const std::string& path);

// One ReadFile into data, got what it gave, waiting out a range another
// program has locked. NO_ERROR, or the code of the call that failed.
DWORD ReadSome(HANDLE file, uint8_t* data, DWORD size, DWORD& got);

// Writes all the bytes. NO_ERROR, or the code of the WriteFile call that
// failed.
DWORD WriteAll(HANDLE file, const uint8_t* data, size_t size);

}  // namespace platform::windows
