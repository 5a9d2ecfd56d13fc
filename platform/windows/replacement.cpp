#include <windows.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/common.h"
#include "platform/platform.h"
#include "platform/windows/calls.h"
#include "platform/windows/handle.h"
#include "platform/windows/retry.h"
#include "platform/windows/sizes.h"
#include "platform/windows/target.h"
#include "platform/windows/temporary.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

using windows::Handle;
using windows::ReadSome;
using windows::Retrying;
using windows::SystemPath;
using windows::Waits;
using windows::WriteAll;

// Attributes a replaced save keeps. Read-only saves are never replaced, and
// the archive bit is set as for any file that has been written.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What a copy takes from its source.
struct CopySource {
  DWORD attributes;
  FILETIME creation;
  FILETIME lastWrite;
};

}  // namespace

struct FileReplacement::State {
  bool Open() const { return temp.get() != INVALID_HANDLE_VALUE; }

  std::string reported;  // the path as the caller gave it, for errors
  windows::Target target;
  windows::TemporaryFile temp;                // removed with the state unless committed
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;  // the new file's, set before the flush
  std::optional<FILETIME> lastWrite;          // a copy's: its source's
  bool metadataSet = false;
  bool flushed = false;

  // Makes the temporary file for path in out. A copy takes its source's
  // attributes and times; anything else, the target's. The creation time and
  // the access list are set at once; either refused is a failure with its
  // call and code. Only an access list that cannot be read (ExamineTarget)
  // refuses the target: a time the file system will not set says nothing of
  // the file's permissions.
  static Refusal Start(std::unique_ptr<State>& out, const std::string& path,
                       const CopySource* source) {
    auto s = std::make_unique<State>();
    s->reported = path;
    const Refusal refusal = windows::ExamineTarget(path, s->target);
    if (refusal != Refusal::kNone) return refusal;
    const windows::Target& t = s->target;
    s->temp = windows::TemporaryFile::Create(windows::FolderOf(t.path), path);
    const FILETIME* creation = source ? &source->creation : (t.exists ? &t.creation : nullptr);
    if (creation && !windows::calls::SetFileTime(s->temp.get(), creation, nullptr, nullptr)) {
      s->Fail("SetFileTime", GetLastError());
    }
    std::vector<uint8_t>& accessList = s->target.accessList;
    if (!accessList.empty() && !windows::calls::SetKernelObjectSecurity(
                                   s->temp.get(), DACL_SECURITY_INFORMATION, accessList.data())) {
      s->Fail("SetKernelObjectSecurity", GetLastError());
    }
    if (source) {
      const DWORD shown =
          source->attributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
      s->attributes = shown == 0 ? FILE_ATTRIBUTE_NORMAL : shown;
      s->lastWrite = source->lastWrite;
    } else if (t.exists) {
      s->attributes |= t.attributes & kKeptAttributes;
    }
    out = std::move(s);
    return Refusal::kNone;
  }

  // Removes the temporary file, then reports the call that failed with the
  // code it failed with (read by the caller, before the removal ran).
  [[noreturn]] void Fail(const char* call, DWORD code) {
    temp.Remove();
    throw FileError(call, reported, static_cast<int>(code));
  }
  [[noreturn]] void Fail(const char* call, DWORD code, Cause cause) {
    temp.Remove();
    throw FileError(call, reported, static_cast<int>(code), cause);
  }

  // Attributes (and a copy's modification time) through the handle that
  // wrote the file, so that its flush covers them. The temporary file stops
  // being hidden here, unless the target is.
  void SetMetadata() {
    if (metadataSet) return;
    if (lastWrite && !windows::calls::SetFileTime(temp.get(), nullptr, nullptr, &*lastWrite)) {
      Fail("SetFileTime", GetLastError());
    }
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (!windows::calls::SetFileInformationByHandle(temp.get(), FileBasicInfo, &basic,
                                                    sizeof basic)) {
      Fail("SetFileInformationByHandle", GetLastError());
    }
    metadataSet = true;
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

Refusal FileReplacement::Begin(const std::string& path) {
  state_.reset();
  return State::Start(state_, path, nullptr);
}

Refusal FileReplacement::BeginCopy(const std::string& source, const std::string& path,
                                   const CopySeen& seen) {
  state_.reset();
  const Handle from = windows::OpenExistingToRead(source);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(from.get(), &info)) {
    ThrowLastError("GetFileInformationByHandle", source);
  }
  if (GetFileType(from.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError::NotRegularFile("GetFileType", source);
  }
  const CopySource copy{info.dwFileAttributes, info.ftCreationTime, info.ftLastWriteTime};
  // Built aside: a failure part-way removes the temporary file with it.
  std::unique_ptr<State> s;
  const Refusal refusal = State::Start(s, path, &copy);
  if (refusal != Refusal::kNone) return refusal;
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    DWORD error = ReadSome(from.get(), buffer.data(), windows::CheckedDword(buffer.size()), got);
    if (error != NO_ERROR) {
      s->temp.Remove();
      throw FileError("ReadFile", source, static_cast<int>(error));
    }
    if (got == 0) break;
    error = WriteAll(s->temp.get(), buffer.data(), got);
    if (error != NO_ERROR) s->Fail("WriteFile", error);
    if (seen) seen({buffer.data(), got});
  }
  state_ = std::move(s);
  return Refusal::kNone;
}

void FileReplacement::Write(std::span<const uint8_t> bytes) {
  State& s = common::Live(state_);
  const DWORD error = WriteAll(s.temp.get(), bytes.data(), bytes.size());
  if (error != NO_ERROR) s.Fail("WriteFile", error);
}

void FileReplacement::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
  State& s = common::Live(state_);
  LARGE_INTEGER end{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(s.temp.get(), LARGE_INTEGER{}, &end, FILE_CURRENT) ||
      !SetFilePointerEx(s.temp.get(), at, nullptr, FILE_BEGIN)) {
    s.Fail("SetFilePointerEx", GetLastError());
  }
  const DWORD error = WriteAll(s.temp.get(), bytes.data(), bytes.size());
  if (error != NO_ERROR) s.Fail("WriteFile", error);
  if (!SetFilePointerEx(s.temp.get(), end, nullptr, FILE_BEGIN)) {
    s.Fail("SetFilePointerEx", GetLastError());
  }
}

// Windows has no flush that starts without waiting; Flush does the work.
void FileReplacement::StartFlush() { common::Live(state_).SetMetadata(); }

void FileReplacement::Flush() {
  State& s = common::Live(state_);
  if (s.flushed) return;
  s.SetMetadata();
  if (!windows::calls::FlushFileBuffers(s.temp.get())) s.Fail("FlushFileBuffers", GetLastError());
  s.flushed = true;
}

// The new file takes its name through the handle that wrote it, keeping its
// deletion mark until that moment; a move by name (MoveFileExW) would need
// it closed and unmarked first, and a kill then would leave it behind.
// Begin found the target replaceable: an access denial now is another
// program holding it (or the new file) without sharing its deletion.
std::string FileReplacement::Commit(FolderFlush) {
  State& s = common::Live(state_);
  Flush();
  const std::wstring to = windows::FullSystemPath(s.target.path);
  const DWORD error = Retrying(Waits::kSharingAndAccess, [&] { return s.temp.RenameTo(to); });
  if (error == ERROR_ACCESS_DENIED) s.Fail("SetFileInformationByHandle", error, Cause::kInUse);
  if (error != NO_ERROR) s.Fail("SetFileInformationByHandle", error);
  std::string folder = windows::FolderOf(s.target.path);
  state_.reset();
  return folder;
}

}  // namespace platform
