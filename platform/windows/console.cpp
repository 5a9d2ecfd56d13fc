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

bool IsConsole(StandardStream stream) {
  const DWORD id = stream == StandardStream::kInput   ? STD_INPUT_HANDLE
                   : stream == StandardStream::kError ? STD_ERROR_HANDLE
                                                      : STD_OUTPUT_HANDLE;
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(id), &mode) != 0;
}

void DiscardTypedInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) FlushConsoleInputBuffer(input);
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

}  // namespace platform
