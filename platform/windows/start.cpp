#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {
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

// argv holds the arguments in the ANSI code page, which loses every
// character that page lacks; the wide command line holds them all.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(windows::Narrow(wide.get()[i]));
  return args;
}

std::string DefaultGameFolder() { return ToolFolder(); }

}  // namespace platform
