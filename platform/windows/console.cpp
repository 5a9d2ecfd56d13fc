#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

UINT originalOutputCodePage = 0;

void RestoreOutputCodePage() { SetConsoleOutputCP(originalOutputCodePage); }

}  // namespace

// Lines end in "\r\n" written here, so the C runtime must not add its own
// '\r' (a message's own "\r\n" would become "\r\r\n").
void WriteStatusLine(const messages::Text& text, std::string_view name,
                     const messages::Text& after) {
  std::string line(text.cp932);
  line += name;
  line += after.cp932;
  line += "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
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
