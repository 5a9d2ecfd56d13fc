#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/handle.h"
#include "platform/windows/reparse.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {

std::string ToolFolder() {
  // The buffer grows until the whole path fits: a long path is cut, not
  // failed, by a buffer that is too small.
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  // A cut path gives n equal to the buffer's size, so the size doubles, 260 to 520 and on, until
  // it is no longer below 65536.
  while ((n = GetModuleFileNameW(nullptr, buffer.data(), windows::CheckedDword(buffer.size()))) >=
             buffer.size() &&
         buffer.size() < 65536) {
    buffer.resize(buffer.size() * 2);
  }
  // n is 0 when the call failed; that and a path still cut both end as an empty string.
  buffer.resize(n < buffer.size() ? n : 0);
  const std::string path = windows::Narrow(buffer);
  const size_t backslash = path.rfind('\\');
  return backslash == std::string::npos ? path : path.substr(0, backslash + 1);
}

std::vector<std::string> ListWithExtension(const std::string& folder, std::string_view extension) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const std::string pattern = "*." + std::string(extension);
  const windows::FindHandle find(
      FindFirstFileW(windows::SystemPath(JoinPath(folder, pattern)).c_str(), &entry));
  if (!find) return names;
  do {
    const std::wstring_view wide = entry.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name = windows::Narrow(wide);
    // The system matches short 8.3 names too, by which *.htm can find page.html, so the long name
    // is tested again.
    if (HasExtension(name, extension)) names.push_back(std::move(name));
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = windows::Widen(path);
  // Without a buffer the call gives the size with the ending null, with one the length without it:
  // 5, then 4, for C:\a.
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n = full.empty() ? 0
                               : GetFullPathNameW(wide.c_str(), windows::CheckedDword(full.size()),
                                                  full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return windows::Narrow(full);
}

bool IsLink(const std::string& path) {
  const std::wstring wide = windows::SystemPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // The entry itself, not what it leads to. No access is asked: no other
  // program's sharing refuses that, and a cloud placeholder is not fetched.
  const windows::Handle entry(CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!entry ||
      !GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
    // A reparse point whose kind cannot be read is taken for a link: refused
    // rather than followed somewhere unseen.
    return true;
  }
  return windows::IsLinkTag(info.FileAttributes, info.ReparseTag);
}

// A link is not followed, so one whose target is gone still exists.
bool PathExists(const std::string& path) {
  return GetFileAttributesW(windows::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<uint64_t> FreeSpace(const std::string& folder) {
  // The call takes a folder, which a network share's name is only with its
  // separator.
  const std::string path = folder.empty() ? std::string(".\\") : JoinPath(folder, "");
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(windows::SystemPath(path).c_str(), &available, nullptr, nullptr)) {
    return std::nullopt;
  }
  return available.QuadPart;
}

}  // namespace platform
