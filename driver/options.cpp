#include "driver/options.h"

#include "driver/game_folder.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

std::optional<Mode> OptionMode(const std::string& arg) {
  if (arg == "-h" || arg == "--help") return Mode::kHelp;
  if (platform::kSlashHelpOption && arg == "/?") return Mode::kHelp;
  if (arg == "--version") return Mode::kVersion;
  if (arg == "--check") return Mode::kCheck;
  if (arg == "--restore") return Mode::kRestore;
  return std::nullopt;
}

}  // namespace

Options ParseOptions(std::span<const std::string> args) {
  Options options;
  std::optional<Mode> mode;
  std::optional<std::string> folder;  // the game folder the paths so far name
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const std::optional<Mode> named = OptionMode(arg)) {
      if (!mode) mode = named;
      // --restore takes the next argument, which need not exist (the
      // restore itself says so), as its backup folder.
      if (*named == Mode::kRestore && i + 1 < args.size() && !OptionMode(args[i + 1])) {
        options.backup = args[++i];
      }
      continue;
    }
    const platform::Kind kind = platform::KindOf(arg);
    const std::string named =
        kind == platform::Kind::kFolder ? platform::JoinPath(arg, "") : ParentFolder(arg);
    if (kind == platform::Kind::kNothing || (folder && *folder != named)) {
      options.mode = Mode::kUnknownArgument;
      options.unknownArgument = arg;
      return options;
    }
    if (!options.path) options.path = arg;
    folder = named;
  }
  options.mode = mode.value_or(Mode::kConvert);
  return options;
}

void PrintUsage() {
  for (const TextId line :
       {TextId::kUsageSynopsis, TextId::kUsagePurpose, TextId::kUsageWhere,
        TextId::kUsageDefaultFolder, TextId::kUsageBackup, TextId::kUsageExitCodes,
        TextId::kUsageHelpOption, TextId::kUsageVersionOption, TextId::kUsageCheckOption,
        TextId::kUsageRestoreOption, TextId::kUsageConsole, TextId::kUsageConsoleBackup,
        TextId::kUsageConsoleSkipped, TextId::kUsageConsoleCause, TextId::kUsageConsoleSummary,
        TextId::kUsageConsoleEnter}) {
    Say(line);
  }
}

void PrintUnknownArgument(const std::string& argument) {
  Say(TextId::kUnknownArgument, {argument});
  PrintUsage();
}

void PrintVersion() { Say(TextId::kVersionLine, {SAVECONV_VERSION}); }
