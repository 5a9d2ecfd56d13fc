#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/failure.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/restore.h"
#include "driver/run.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

// No settings: the tool works on the game folder (the one given, else the
// platform's default). The options print the usage, the version, or what a
// run or a restore would do, and touch no file; arguments the tool does not
// take end the start at once with exit code 2, after the wait for Enter when
// a person reads it.
int Start(int argc, char** argv) {
  platform::InitProcess();
  InitVoice();
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  Options options = ParseOptions(args);
  if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') options.program = argv[0];
  switch (options.mode) {
    case Mode::kRefused:
      PrintRefusal(options);
      if (WantsEnter()) WaitAtTheEnd();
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

// The line of a start that an error stopped: the call, its path and code
// where the error has them.
void SayStopped(const Failure& failure) {
  if (!failure.call.empty()) {
    if (failure.code) {
      SayOnError(TextId::kStoppedSystem,
                 {failure.call, failure.path, std::to_string(*failure.code)});
    } else {
      SayOnError(TextId::kStoppedNotRegularFile, {failure.path});
    }
  } else if (failure.kind == Failure::Kind::kOutOfMemory) {
    SayOnError(TextId::kStoppedOutOfMemory);
  } else {
    SayOnError(TextId::kStoppedInternal, {failure.detail});
  }
}

}  // namespace

// Whatever reaches here ends the start with its cause and exit code 1, never
// with an abort (or, on Windows, a window that vanishes).
int main(int argc, char** argv) {
  try {
    return Start(argc, argv);
  } catch (...) {
    SayStopped(CurrentFailure());
  }
  if (WantsEnter()) WaitAtTheEnd();
  return 1;
}
