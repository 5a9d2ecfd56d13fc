#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/arguments.h"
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

namespace windows {

// CommandLineToArgvW takes a backslash before a quote for a quote kept in the
// argument: "C:\Save Data\", as a command prompt's completion or a script
// writes a folder, arrives as C:\Save Data" and would be "not found". No
// Windows path holds a quote, so one at the end is that separator's; a drive
// left bare (D:" from "D:\") is its root, not its working folder. A quote
// inside the argument is left to be refused as it stands.
std::string ArgumentAsGiven(std::wstring_view argument) {
  if (!argument.ends_with(L'"')) return Narrow(argument);
  argument.remove_suffix(1);
  const bool bareDrive = argument.size() == 2 && argument[1] == L':' &&
                         ((argument[0] >= L'A' && argument[0] <= L'Z') ||
                          (argument[0] >= L'a' && argument[0] <= L'z'));
  return bareDrive ? Narrow(argument) + "\\" : Narrow(argument);
}

std::vector<std::string> ArgumentsOf(const wchar_t* commandLine) {
  std::vector<std::string> args;
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(commandLine, &count),
                                                           &LocalFree);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(ArgumentAsGiven(wide.get()[i]));
  return args;
}

}  // namespace windows

// argv holds the arguments in the ANSI code page, which loses every
// character that page lacks; the wide command line holds them all.
std::vector<std::string> CommandLineArguments(int, char**) {
  return windows::ArgumentsOf(GetCommandLineW());
}

std::string DefaultGameFolder() { return ToolFolder(); }

}  // namespace platform
