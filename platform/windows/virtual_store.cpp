#include <windows.h>
// After windows.h: the known folders' GUIDs defined here, so that no GUID
// library need be linked.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "platform/platform.h"
#include "platform/windows/sizes.h"
#include "platform/windows/virtual_store.h"
#include "platform/windows/wide.h"

namespace platform {
namespace windows {
namespace {

bool StartsIgnoringAsciiCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualIgnoringAsciiCase(text.substr(0, start.size()), start);
}

// Backslashes for slashes, and exactly one separator at the end.
std::string FolderForm(std::string_view path) {
  std::string form(path);
  std::replace(form.begin(), form.end(), '/', '\\');
  while (!form.empty() && form.back() == '\\') form.pop_back();
  return form + '\\';
}

}  // namespace

std::optional<std::string> VirtualStoreCounterpart(std::string_view folder,
                                                   std::span<const std::string> roots,
                                                   std::string_view localAppData) {
  if (localAppData.empty()) return std::nullopt;
  const std::string path = FolderForm(folder);
  for (const std::string& root : roots) {
    const std::string under = FolderForm(root);
    // "X:\" and more: a whole drive is never redirected.
    const bool onADrive = under.size() > 3 && under[1] == ':' && under[2] == '\\';
    if (onADrive && StartsIgnoringAsciiCase(path, under)) {
      return FolderForm(localAppData) + "VirtualStore" + path.substr(2);
    }
  }
  return std::nullopt;
}

namespace {

struct IdListFree {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};

// A known folder's path; where the system cannot tell it, the environment
// variable that names it; else empty. Through an item list, which the shell
// itself frees: the path SHGetKnownFolderPath gives would need COM's.
std::string KnownFolder(REFKNOWNFOLDERID id, const wchar_t* variable) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (SUCCEEDED(SHGetKnownFolderIDList(id, KF_FLAG_DEFAULT, nullptr, &list))) {
    const std::unique_ptr<ITEMIDLIST, IdListFree> owned(list);
    std::wstring path(32768, L'\0');
    if (SHGetPathFromIDListEx(owned.get(), path.data(), CheckedDword(path.size()),
                              GPFIDL_DEFAULT)) {
      path.resize(std::wcslen(path.c_str()));
      return Narrow(path);
    }
  }
  std::wstring value(32768, L'\0');
  const DWORD n = GetEnvironmentVariableW(variable, value.data(), CheckedDword(value.size()));
  value.resize(n < value.size() ? n : 0);
  return Narrow(value);
}

}  // namespace
}  // namespace windows

std::optional<std::string> VirtualStoreFolderOf(const std::string& folder) {
  const std::string roots[] = {
      windows::KnownFolder(FOLDERID_ProgramFiles, L"ProgramFiles"),
      windows::KnownFolder(FOLDERID_ProgramFilesX86, L"ProgramFiles(x86)"),
      windows::KnownFolder(FOLDERID_Windows, L"SystemRoot"),
  };
  return windows::VirtualStoreCounterpart(
      AbsolutePath(folder), roots, windows::KnownFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA"));
}

}  // namespace platform
