#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/handle.h"

namespace platform::windows {

// A hidden temporary file of the tool, open for writing. Until RenameTo
// gives it its final name it is marked for deletion, so that the system
// removes it when its handle closes, however the process ends; its owner
// removes it too when it goes.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Remove(); }
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;

  // A new one in folder (a path ending with its separator). Throws
  // FileError for CreateFileW or SetFileInformationByHandle, naming
  // reported (the file it stands in for).
  static TemporaryFile Create(const std::string& folder, const std::string& reported);

  HANDLE get() const noexcept { return file_.get(); }
  const std::string& path() const noexcept { return path_; }

  // Renames the file through its handle to the full path to, replacing what
  // is there; its deletion mark is cleared just before and put back when the
  // rename is refused. NO_ERROR, or the code of the call that failed. Once
  // renamed, the file is no longer a temporary one.
  DWORD RenameTo(const std::wstring& to);

  // Closes and removes the file now; nothing when there is none or it has
  // been renamed.
  void Remove() noexcept;

 private:
  bool Mark(bool remove) noexcept;

  Handle file_;
  std::string path_;  // empty once renamed or removed
  bool marked_ = false;
};

}  // namespace platform::windows
