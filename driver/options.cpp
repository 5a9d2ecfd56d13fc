#include "driver/options.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "driver/game_folder.h"
#include "driver/restore_source.h"
#include "driver/voice.h"
#include "platform/platform.h"

namespace {

std::optional<Mode> OptionMode(const std::string& arg) {
  if (arg == "-h" || arg == "--help") return Mode::kHelp;
  // Where the platform does not use this form, "/?" falls through and is treated as a path.
  if (platform::kSlashHelpOption && arg == "/?") return Mode::kHelp;
  if (arg == "--version") return Mode::kVersion;
  if (arg == "--check") return Mode::kCheck;
  if (arg == "--restore") return Mode::kRestore;
  return std::nullopt;
}

// Starts from a fresh Options, so nothing parsed before the refusal is carried along.
Options Refused(Refusal refusal, std::string refused) {
  Options options;
  options.mode = Mode::kRefused;
  options.refusal = refusal;
  options.refused = std::move(refused);
  return options;
}

// The folder a path names for the game: itself, or the one that holds it.
std::string FolderNamed(const std::string& path) {
  return platform::KindOfPath(path) == platform::Kind::kFolder ? platform::JoinPath(path, "")
                                                               : ParentFolder(path);
}

// An argument no path is expected in: empty, or an option's form.
bool LooksLikeAnOption(const std::string& arg) {
  return arg.empty() || arg.starts_with('-') ||
         (platform::kSlashHelpOption && arg.starts_with('/'));
}

// Without a separator a name says nothing about which game folder it belongs to, so it may go
// together with a path.
bool IsBareName(const std::string& arg) {
  return arg.find('/') == std::string::npos &&
         arg.find(platform::kPathSeparator) == std::string::npos;
}

}  // namespace

Options ParseOptions(std::span<const std::string> args) {
  std::vector<std::pair<Mode, std::string>> named;  // each option given, once
  std::vector<std::string> operands;
  for (const std::string& arg : args) {
    if (const std::optional<Mode> mode = OptionMode(arg)) {
      const bool seen = std::ranges::any_of(named, [&](const auto& n) { return n.first == *mode; });
      if (!seen) named.emplace_back(*mode, arg);
    } else {
      operands.push_back(arg);
    }
  }

  Options options;
  bool check = false;
  bool restore = false;
  for (const auto& [mode, arg] : named) {
    check = check || mode == Mode::kCheck;
    restore = restore || mode == Mode::kRestore;
    if ((mode == Mode::kHelp || mode == Mode::kVersion) && named.size() > 1) {
      return Refused(Refusal::kConflictingOptions, named[0].second + " " + named[1].second);
    }
  }
  if (!named.empty()) options.mode = named[0].first;
  if (restore) {
    options.mode = Mode::kRestore;
    options.check = check;
  }

  std::optional<std::string> folder;  // the game folder the paths so far name
  for (const std::string& arg : operands) {
    const platform::Kind kind = platform::KindOfPath(arg);
    // An option's form is never a backup's name.
    const bool named = kind == platform::Kind::kNothing && !LooksLikeAnOption(arg);
    if (restore && (named || BackupFolderNameOf(FolderNamed(arg)))) {
      // A backup folder, or a file in one; a name that does not exist is one
      // the restore reports missing.
      if (options.backup) return Refused(Refusal::kSecondBackup, arg);
      const bool inside = kind == platform::Kind::kFile;
      options.backup = inside ? FolderNamed(arg) : arg;
      continue;
    }
    if (kind == platform::Kind::kNothing) {
      return Refused(LooksLikeAnOption(arg) ? Refusal::kUnknownArgument : Refusal::kPathNotFound,
                     arg);
    }
    const std::string names = FolderNamed(arg);
    if (folder && *folder != names) return Refused(Refusal::kSecondPath, arg);
    if (!options.path) options.path = arg;
    folder = names;
  }
  // A backup given as a path names its own game folder.
  if (options.backup && options.path && !IsBareName(*options.backup)) {
    return Refused(Refusal::kSecondPath, *options.path);
  }
  return options;
}

void PrintUsage() {
  // Pipes keep the usage's fixed lines; a console reads what this build
  // skips a save for and what a restore gives back now.
  const TextId skipped = platform::kKeepsAccessLists ? TextId::kUsageConsoleSkippedAccessList
                                                     : TextId::kUsageConsoleSkipped;
  for (const TextId line :
       {TextId::kUsageSynopsis, TextId::kUsagePurpose, TextId::kUsageWhere,
        TextId::kUsageDefaultFolder, TextId::kUsageBackup, TextId::kUsageExitCodes,
        TextId::kUsageHelpOption, TextId::kUsageVersionOption, TextId::kUsageCheckOption,
        ForReader(TextId::kUsageRestoreOption, TextId::kUsageRestoreOptionConsole),
        TextId::kUsageConsole, TextId::kUsageConsoleBackup,
        ForReader(TextId::kUsageConsoleSkipped, skipped), TextId::kUsageConsoleCause,
        TextId::kUsageConsoleSummary, TextId::kUsageConsoleEnter}) {
    Say(line);
  }
}

void PrintRefusal(const Options& options) {
  // Already the text for kUnknownArgument, whose case therefore only breaks.
  TextId text = TextId::kUnknownArgument;
  switch (options.refusal) {
    case Refusal::kPathNotFound:
      text = TextId::kPathNotFound;
      break;
    case Refusal::kConflictingOptions:
      text = TextId::kConflictingOptions;
      break;
    case Refusal::kSecondPath:
      text = TextId::kSecondPath;
      break;
    case Refusal::kSecondBackup:
      text = TextId::kSecondBackup;
      break;
    case Refusal::kUnknownArgument:
      break;
  }
  Say(text, {options.refused});
  PrintUsage();
}

void PrintVersion() { Say(TextId::kVersionLine, {SAVECONV_VERSION}); }
