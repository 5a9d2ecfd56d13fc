#pragma once

#include <optional>
#include <span>
#include <string>

// What a start of the tool is asked to do.
enum class Mode { kConvert, kHelp, kVersion, kCheck, kRestore, kUnknownArgument };

struct Options {
  Mode mode = Mode::kConvert;
  // A file or folder given (dropped onto the executable, or --check FOLDER):
  // the game folder is that folder, or the folder that holds that file.
  std::optional<std::string> path;
  // --restore's backup folder, a name (Backup03) or a path.
  std::optional<std::string> backup;
  // The argument that is neither an option nor an existing path.
  std::string unknownArgument;
};

// The first option decides the mode; an argument that names an existing file
// or folder is the path (several may be given when they share one folder,
// as a drop of several saves does). Any other argument, or a path in a
// second folder, makes the start one that names it and does nothing else.
Options ParseOptions(std::span<const std::string> args);

// The short usage, one status line per line.
void PrintUsage();

// The line that names an argument the tool does not take, then the usage.
void PrintUnknownArgument(const std::string& argument);

// "saveconv " and the project's version.
void PrintVersion();
