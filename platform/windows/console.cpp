#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {
namespace {

UINT originalOutputCodePage = 0;

void RestoreOutputCodePage() { SetConsoleOutputCP(originalOutputCodePage); }

}  // namespace

// Lines end in "\r\n" written here, so the C runtime must not add its own
// '\r' (a message's own "\r\n" would become "\r\r\n").
void WriteStatusLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
  std::fflush(stdout);
}

// The messages are code page 932 bytes; a console set to another code page
// would show them garbled, so it is switched for the run and put back after.
void InitConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  DWORD mode;
  if (originalOutputCodePage != 0 || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return;
  }
  originalOutputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(932);
  std::atexit(RestoreOutputCodePage);
}

}  // namespace platform
