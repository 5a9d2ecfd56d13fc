#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The record of one run, kept in its backup folder: what a person helping a
// player asks for once the screen is gone. UTF-8 with a byte order mark,
// the platform's line end, one tab between fields, so that it reads in a
// plain editor and greps. Each function gives whole lines, line end included.

// The words a record's lines are made of, written by the run and the
// restore and read back by the parser: one list, so that neither can drift.
namespace record_words {
inline constexpr std::string_view kRun = "run";
inline constexpr std::string_view kRestore = "restore";
inline constexpr std::string_view kBackup = "backup";
inline constexpr std::string_view kComplete = "complete";
inline constexpr std::string_view kIncomplete = "incomplete";
inline constexpr std::string_view kCopy = "copy";
inline constexpr std::string_view kEnd = "end";
inline constexpr std::string_view kInterrupted = "interrupted";
inline constexpr std::string_view kCopiesRemoved = "copies removed";
inline constexpr std::string_view kFolderNotFlushed = "folder not flushed";
inline constexpr std::string_view kCopyCrc = "copy crc32 ";
inline constexpr std::string_view kWrittenCrc = "written crc32 ";
// What a run did with a file.
inline constexpr std::string_view kConverted = "converted";
inline constexpr std::string_view kRewritten = "rewritten";
inline constexpr std::string_view kUnchanged = "already version 41";
inline constexpr std::string_view kNotASave = "not a save";
inline constexpr std::string_view kNewer = "newer version";
inline constexpr std::string_view kUnreadable = "too short or unreadable";
inline constexpr std::string_view kConversionError = "conversion error";
inline constexpr std::string_view kNotReached = "not reached";
// What a restore did with a file.
inline constexpr std::string_view kRestored = "restored";
inline constexpr std::string_view kRestoreError = "restore error";
inline constexpr std::string_view kAlreadyInPlace = "already in place";
inline constexpr std::string_view kKept = "kept";
inline constexpr std::string_view kChangedSinceRun = "changed since the run";
}  // namespace record_words

// The record's name. No save pattern lists it, so no run converts it and no
// restore puts it back.
inline constexpr std::string_view kRecordName = "saveconv-log.txt";

// More than any record the tool writes: a line a save, and a game folder
// holds far fewer than the hundred thousand saves with long names this
// would take. A larger file of that name is no record of the tool's, and is
// never read.
inline constexpr uint64_t kLargestRecord = uint64_t{64} << 20;

struct RecordStart {
  std::string version;                      // the tool's
  int64_t startTime = 0;                    // seconds since 1970, UTC
  int32_t utcOffset = 0;                    // seconds east of UTC at startTime
  std::optional<std::string> restoredFrom;  // a restore: the backup folder it puts back
  std::string gameFolder;
};

// The byte order mark and the first line: "saveconv VERSION", the start
// time, "run" or "restore" with the folder it restores from, the game folder.
std::string RecordOpening(const RecordStart& start);

// How many files the backup copies and whether it copied them all; an
// incomplete one's details say where and why it ended.
enum class BackupState { kIncomplete, kComplete };
std::string RecordBackupLine(uint64_t count, BackupState state,
                             std::span<const std::string> details = {});

// The sealed backup's line for one copy: its name and its CRC-32, so that
// the record vouches for every copy before any save changes.
std::string RecordCopyLine(std::string_view name, uint32_t crc);

// One listed file: its name, the format version it held ("-" when none was
// read), what was done with it, then any details (sizes, checksums, the
// cause).
std::string RecordFileLine(std::string_view name, std::optional<uint32_t> version,
                           std::string_view done, std::span<const std::string> details = {});

// A file line's checksum detail: "copy crc32 1A2B3C4D" for the backup copy,
// "written crc32 ..." for the bytes the run wrote (zlib's CRC-32).
std::string CopyCrcField(uint32_t crc);
std::string WrittenCrcField(uint32_t crc);

// The line that says a run which changed no save removed its copies.
std::string RecordCopiesRemovedLine();

// The line that says a folder holding saves the run replaced could not be
// flushed at its end, then why.
std::string RecordFolderNotFlushedLine(std::span<const std::string> cause);

// The last line: the run's exit code and its end time, and whether an
// interrupt ended it.
std::string RecordEndLine(int exitCode, int64_t endTime, int32_t utcOffset,
                          bool interrupted = false);

// A name as the record shows it in its field.
std::string RecordField(std::string_view text);

// ISO 8601 local time with the offset from UTC: 2024-05-01T21:07:09+09:00.
std::string FormatStartTime(int64_t seconds, int32_t utcOffset);

// The instant a FormatStartTime text names, in seconds since 1970 (UTC);
// nothing when the text is not one.
std::optional<int64_t> ParseStartTime(std::string_view text);

// The local time's offset from UTC at an instant, in seconds.
int32_t LocalUtcOffset(int64_t seconds);

// A file line of an earlier record.
struct RecordedFile {
  std::string field;  // the name as RecordField shows it
  std::optional<uint32_t> version;
  std::string done;  // a record_words word: "converted", "restored", ...
  std::optional<uint32_t> copyCrc;
  std::optional<uint32_t> writtenCrc;
};

// A copy the sealed backup vouches for.
struct RecordedCopy {
  std::string field;
  uint32_t crc = 0;
};

// What a restore needs from an earlier record.
struct RecordSummary {
  std::optional<int64_t> startTime;
  bool restore = false;  // the record of a restore, not of a run
  bool backupComplete = false;
  // The record lists its copies (records from before it did list none).
  bool vouches = false;
  bool finished = false;  // it has its end line
  std::vector<RecordedCopy> copies;
  std::vector<RecordedFile> files;
};

// Reads a record's bytes; a record without its backup line (or one that
// says incomplete) is not complete.
RecordSummary ParseRecord(std::string_view bytes);
