#pragma once

#include <windows.h>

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

}  // namespace platform::windows
