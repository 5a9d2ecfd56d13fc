#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/backup.h"
#include "driver/failure.h"
#include "driver/options.h"
#include "model/save_state.h"
#include "platform/platform.h"

// What a run did with one listed file.
struct FileOutcome {
  enum class Done {
    kConverted,  // from an older version; sizes before and after
    kRewritten,  // already version 41, written again to other bytes
    kUnchanged,  // already version 41, and a rewrite would give its own bytes: not written
    kNotASave,
    kNewer,       // a newer version than the tool knows
    kUnreadable,  // too short, or could not be read
    kSkipped,     // could not be replaced (refusal): left as it is
    kError,       // the conversion error (failure): the run ends here
    kNotReached,  // the run ended before it
  };
  std::string name;
  std::optional<uint32_t> version;  // the version it holds, when it opens as a save
  Done done = Done::kNotReached;
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
  platform::Refusal refusal = platform::Refusal::kNone;
  LoadRefusal loadRefusal = LoadRefusal::kNone;  // the loader's, for what it left as it is
  std::optional<Failure> failure;                // kError's cause
  std::optional<uint32_t> copyCrc;               // of its backup copy
  std::optional<uint32_t> writtenCrc;            // of the file written (converted, rewritten)

  bool EndsTheRun() const { return done == Done::kError; }
};

// Everything a run tells its user goes through here, in the order it
// happens: the backup, each file's outcome, the end. Pipes and files get the
// status lines; a console gets lines for a person besides.
struct Report {
  bool console = false;
  std::string program;     // as started, for the commands a console shows
  std::string gameFolder;  // once known
  std::string backupName;  // "BackupNN" once the backup is complete
  uint64_t converted = 0;
  uint64_t current = 0;                 // already version 41 (rewritten or not)
  uint64_t rewritten = 0;               // of those, written again to other bytes
  std::vector<std::string> leftAsIs;    // on purpose, or the one that stopped the run
  std::vector<std::string> notReached;  // after the one that stopped the run
  bool nothingListed = false;           // the game folder held nothing to convert
  bool restore = false;                 // a restore's end: no conversion summary
  std::string recordPath;               // the run's record, once the backup folder has one
  bool copiesKept = true;               // false once a run that changed no save removed them
  bool interrupted = false;             // an interrupt ended it between two files
  // On a console, where the originals of the saves now converted are: the
  // backup folders a restore would draw from.
  std::vector<std::string> originals;
};

Report StartReport(const Options& options);

// Backup01 to Backup99 are all taken: its line, and on a console what to do.
void SayNumbersExhausted();

// On a console: how to go back to the backup folder at path, named
// backupName: on Windows by the undo script beside the tool, on Linux by
// the command that does it, wherever it is typed.
void ReportUndoHint(const Report& report, const std::string& path, const std::string& backupName);

// The backup is about to copy files into backupName.
void SayBackupStart(const std::string& backupName, size_t files);

// The backup has ended: its failure's line (and, on a console, its cause).
void ReportBackup(Report& report, const std::string& backupName, const BackupOutcome& outcome);

// The backup step of a run or a restore, told as it goes: a folder that
// cannot be made is refused before anything is announced or made; otherwise
// announced, carried out (BackUp) and reported (ReportBackup).
BackupOutcome BackUpReported(Report& report, const Plan& plan, const std::string& recordOpening);

// A file's name before its load (the loader's own lines follow it), then
// its outcome once known: the conversion error's line, and on a console
// why a save was skipped or what the error's cause is.
void SayConverting(const std::string& name);
void ReportFile(Report& report, const FileOutcome& outcome);

// A folder that holds saves the run replaced could not be flushed at its
// end: they stay converted, but a power cut may yet give some of them back
// as they were. The conversion error's line and its cause, in the record
// too.
void ReportFolderNotFlushed(Report& report, const Failure& failure);

// The end of a run with its exit code: the completion line when it is 0,
// on a console a summary, then the wait for Enter (WaitAtTheEnd). Returns
// the exit code.
int ReportEnd(Report& report, int exitCode);

// --check: whether the disk holding folder has the bytes needed free (or
// cannot tell); when not, on a console, the line that says a run would stop
// for a full disk and how many more bytes it needs (a pipe is told by the
// exit code alone, its lines being fixed).
bool SayWhetherItFits(const std::string& folder, uint64_t needed);

// Reads one line from standard input and drops it; returns at once at the
// end of input. Nothing it meets while reading escapes it.
void WaitForEnter();

// How every start that reaches a person ends: what was typed during the run
// dropped (and typed keys shown again), the request for Enter where the
// person reads it (Voice::prompt), then WaitForEnter.
void WaitAtTheEnd();
