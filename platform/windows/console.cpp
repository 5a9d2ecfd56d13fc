#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

// A console gets each line as UTF-16 in one call, so that it reads right
// whatever the console's code page or font, and a character is never split
// between writes. A pipe or a file gets the code page 932 bytes, in one
// write; the line end is written here, never added by the C runtime.
void WriteStatusLine(const messages::Text& text, std::string_view name,
                     const messages::Text& after) {
  std::fflush(stdout);
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    std::wstring line = windows::WideFromCp932(text.cp932);
    line += windows::Widen(name);
    line += windows::WideFromCp932(after.cp932);
    line += L"\r\n";
    DWORD written = 0;
    WriteConsoleW(out, line.data(), line.size(), &written, nullptr);
    return;
  }
  std::string line(text.cp932);
  line += windows::Cp932FromUtf8(name);
  line += after.cp932;
  line += "\r\n";
  // One write through the runtime's descriptor, which InitProcess has set to
  // binary: the bytes go out as they are.
  _write(_fileno(stdout), line.data(), line.size());
}

void InitProcess() { _setmode(_fileno(stdout), _O_BINARY); }

void InitConsole() { InitProcess(); }

}  // namespace platform
