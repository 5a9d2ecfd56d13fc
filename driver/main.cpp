#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/options.h"
#include "driver/restore.h"
#include "driver/run.h"
#include "driver/voice.h"
#include "platform/platform.h"

// No settings: the tool works on the game folder (the one given, else the
// platform's default). The options print the usage, the version, or what a
// run or a restore would do, and touch no file; arguments the tool does not
// take end the start at once with exit code 2.
int main(int argc, char** argv) {
  platform::InitProcess();
  InitVoice();
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  const Options options = ParseOptions(args);
  switch (options.mode) {
    case Mode::kRefused:
      PrintRefusal(options);
      return 2;
    case Mode::kHelp:
      PrintUsage();
      return 0;
    case Mode::kVersion:
      PrintVersion();
      return 0;
    case Mode::kCheck:
      return RunCheck(options);
    case Mode::kRestore:
      return RunRestore(options);
    case Mode::kConvert:
      break;
  }
  platform::InitHeap();
  return RunConversion(options);
}
