#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/failure.h"
#include "driver/report.h"

// The run's record as files: the lines of run_record.h for this run's
// outcomes, appended to the record in the backup folder as the run goes.

// The first line of this run's record (a restore names the folder it puts
// back), its start time now, the game folder made absolute.
std::string RecordOpeningNow(const std::string& gameFolder,
                             const std::optional<std::string>& restoredFrom = std::nullopt);

// The last line, its end time now.
std::string RecordEndNow(int exitCode, bool interrupted = false);

// zlib's CRC-32 of a file's bytes; nothing when it cannot be read whole.
std::optional<uint32_t> FileCrc(const std::string& path);

// A failure as fields: what it means, then the system call, its code (when
// the system gave one) and path, where in the payload decoding failed, or an
// internal error's own text.
std::vector<std::string> RecordCause(const Failure& failure);

// A file's line for what the run did with it.
std::string RecordLineOf(const FileOutcome& outcome);

// Appends lines to a record, flushed when asked. A record that cannot be
// written does not change what the run does.
enum class RecordFlush { kNo, kYes };
void AppendToRecord(const std::string& recordPath, const std::string& lines, RecordFlush flush);
