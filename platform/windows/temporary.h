#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/handle.h"

namespace platform::windows {

// Whether a bare name is one the tool gives its temporary files:
// ".saveconv-" and six letters or digits.
bool IsTemporaryName(std::wstring_view name);

// A hidden temporary file of the tool, open for writing, that its owner
// removes when it goes, unless Release() has said the file took its final
// name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Remove(); }
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;

  // A new one in folder (a path ending with its separator). Throws
  // FileError for CreateFileW, naming reported (the file it stands in for).
  static TemporaryFile Create(const std::string& folder, const std::string& reported);

  HANDLE get() const noexcept { return file_.get(); }
  const std::string& path() const noexcept { return path_; }

  // Closes the handle, leaving the file; false when the close failed (the
  // code in GetLastError).
  bool Close() noexcept { return file_.Close(); }
  // Closes and removes the file now; nothing when there is none.
  void Remove() noexcept;
  // The file is no longer a temporary one: it has been renamed into place.
  void Release() noexcept { path_.clear(); }

 private:
  Handle file_;
  std::string path_;
};

}  // namespace platform::windows
