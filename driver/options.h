#pragma once

#include <optional>
#include <span>
#include <string>

// What a start of the tool is asked to do.
enum class Mode { kConvert, kHelp, kVersion, kCheck, kRestore, kRefused };

// Why the arguments were refused.
enum class Refusal {
  kUnknownArgument,
  kPathNotFound,  // an argument in a path's form, where nothing is
  kConflictingOptions,
  kSecondPath,
  kSecondBackup,
};

struct Options {
  Mode mode = Mode::kConvert;
  // With kRestore: only foretell it (--check --restore).
  bool check = false;
  // A file or folder given (dropped onto the executable, or --check FOLDER):
  // the game folder is that folder, or the folder that holds that file.
  std::optional<std::string> path;
  // --restore's backup folder, a name (Backup03) or a path.
  std::optional<std::string> backup;
  // The program as it was started (argv[0]), for the commands a console
  // shows.
  std::string program = "saveconv";
  // kRefused: why, and the arguments the line names.
  Refusal refusal = Refusal::kUnknownArgument;
  std::string refused;
};

// Options may come in any order. --check goes with --restore (it foretells
// the restore); --help and --version go with no other option. An argument
// that names an existing file or folder is the path (several may be given
// when they share one folder, as a drop of several saves does). A restore
// also takes a backup folder: one named like a backup folder or holding a
// record, or a name that does not exist (the restore says it is missing).
// Anything else makes the start one that names it and does nothing else.
Options ParseOptions(std::span<const std::string> args);

// The short usage, one status line per line.
void PrintUsage();

// The line that says why the arguments were refused, then the usage.
void PrintRefusal(const Options& options);

// "saveconv " and the project's version.
void PrintVersion();
