#include <string_view>
#include <vector>

#include "driver/check.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/platform.h"

// No settings: the tool works on the folder that holds it. The options print
// the usage, the version, or what a run would do, and touch no file.
int main(int argc, char** argv) {
  platform::InitConsole();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  switch (ChosenMode(args)) {
    case Mode::kHelp:
      PrintUsage();
      return 0;
    case Mode::kVersion:
      PrintVersion();
      return 0;
    case Mode::kCheck:
      return RunCheck();
    case Mode::kConvert:
      break;
  }
  platform::InitHeap();
  return RunConversion();
}
