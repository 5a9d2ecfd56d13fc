#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "platform/platform.h"
#include "platform/windows/wide.h"

namespace platform {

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
