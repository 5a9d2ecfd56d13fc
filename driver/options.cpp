#include "driver/options.h"

#include "platform/messages.h"
#include "platform/platform.h"

Mode ChosenMode(std::span<const std::string_view> args) {
  for (const std::string_view arg : args) {
    if (arg == "-h" || arg == "--help") return Mode::kHelp;
    if (arg == "--version") return Mode::kVersion;
    if (arg == "--check") return Mode::kCheck;
  }
  return Mode::kConvert;
}

void PrintUsage() {
  for (const messages::Text& line :
       {messages::kUsageSynopsis, messages::kUsagePurpose, messages::kUsageWhere,
        messages::kUsageBackup, messages::kUsageExitCodes, messages::kUsageHelpOption,
        messages::kUsageVersionOption, messages::kUsageCheckOption}) {
    platform::WriteStatusLine(line);
  }
}

void PrintVersion() { platform::WriteStatusLine(messages::kVersionLead, SAVECONV_VERSION); }
