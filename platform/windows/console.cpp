#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/common.h"
#include "platform/platform.h"
#include "platform/windows/sizes.h"
#include "platform/windows/wide.h"

namespace platform {

bool SystemLanguageIsJapanese() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

// A console gets each line as UTF-16 in one call, so that it reads right
// whatever the console's code page or font. A pipe or a file gets the code
// page 932 bytes, in one write; the line end is written here, never added by
// the C runtime.
void WriteLine(std::string_view text, StandardStream to) {
  FILE* const stream = to == StandardStream::kError ? stderr : stdout;
  std::fflush(stream);
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    std::wstring line = windows::Widen(text);
    line += L"\r\n";
    common::WriteWhole(std::wstring_view(line), [&](std::wstring_view rest) {
      DWORD written = 0;
      return WriteConsoleW(out, rest.data(), windows::CheckedDword(rest.size()), &written, nullptr)
                 ? written
                 : 0;
    });
    return;
  }
  std::string line = windows::Cp932FromUtf8(text);
  line += "\r\n";
  // Through the runtime's descriptor, which InitProcess has set to binary:
  // the bytes go out as they are.
  common::WriteWhole(std::string_view(line), [stream](std::string_view rest) {
    return _write(_fileno(stream), rest.data(), windows::CheckedDword(rest.size()));
  });
}

// A console shows typed keys only to a program that reads them.
void HideTypedInput() {}

namespace {

bool IsHandle(intptr_t handle) { return handle != 0 && handle != -1 && handle != -2; }

}  // namespace

// A standard handle the process was started without (by a launcher, a
// scheduled task) gets the null device, in the runtime's descriptor too: no
// file the tool opens later can take that descriptor, and what is written
// there goes nowhere.
void InitProcess() {
  const struct {
    DWORD id;
    int descriptor;
    int access;
  } standard[] = {{STD_INPUT_HANDLE, 0, _O_RDONLY},
                  {STD_OUTPUT_HANDLE, 1, _O_WRONLY},
                  {STD_ERROR_HANDLE, 2, _O_WRONLY}};
  for (const auto& s : standard) {
    const HANDLE handle = GetStdHandle(s.id);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        IsHandle(_get_osfhandle(s.descriptor))) {
      continue;
    }
    const int null = _open("NUL", s.access | _O_BINARY);
    if (null < 0) continue;
    if (null != s.descriptor) {
      _dup2(null, s.descriptor);
      _close(null);
    }
    SetStdHandle(s.id, reinterpret_cast<HANDLE>(_get_osfhandle(s.descriptor)));
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Wine's console takes keys off its terminal only once a program has
  // waited on its input, and then a moment later: a wait that returns at
  // once, made here, has what is typed during the run in the console's
  // buffer by the time DiscardTypedInput drops it. On Windows it changes
  // nothing.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) WaitForSingleObject(input, 0);
}

}  // namespace platform
