/*
 * Turns what a run did into lines of text and appends them to the run's record. ReportFile passes
 * each outcome through RecordLineOf, which takes a failure's fields from RecordCause, and hands
 * the line to AppendToRecord. ReportEnd adds the closing line last, flushed. Nothing is kept here
 * between calls: the caller holds the record's path.
 */
#include "driver/record_file.h"

#include <ctime>
#include <exception>
#include <span>

#include "driver/outcome_words.h"
#include "driver/run_record.h"
#include "platform/platform.h"
#include "storage/crc32.h"

std::string RecordOpeningNow(const std::string& gameFolder,
                             const std::optional<std::string>& restoredFrom) {
  // One reading of the clock serves both the time and its offset, so the two agree even when the
  // local offset changes around the start.
  const int64_t now = std::time(nullptr);
  return RecordOpening({SAVECONV_VERSION, now, LocalUtcOffset(now), restoredFrom,
                        platform::AbsolutePath(gameFolder)});
}

std::string RecordEndNow(int exitCode, bool interrupted) {
  const int64_t now = std::time(nullptr);
  return RecordEndLine(exitCode, now, LocalUtcOffset(now), interrupted);
}

std::optional<uint32_t> FileCrc(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = platform::ReadWholeFile(path);
  } catch (const platform::FileError&) {
  }
  // Tests whether the read succeeded, not whether there are bytes: an empty file still has a
  // checksum, 0.
  if (!bytes) return std::nullopt;
  return Crc32(0, *bytes);
}

std::vector<std::string> RecordCause(const Failure& failure) {
  std::vector<std::string> fields;
  // With offset 120 the field is "decode error at payload offset 120"; without an offset the
  // table's "damaged" is used.
  if (failure.kind == Failure::Kind::kDamaged && failure.offset) {
    fields.push_back("decode error at payload offset " + std::to_string(*failure.offset));
  } else {
    fields.emplace_back(WordsOf(failure.kind).record);
  }
  if (failure.kind == Failure::Kind::kInternal && !failure.detail.empty()) {
    fields.push_back(failure.detail);
  }
  // The code and path are written only beside a named call. A call without a code gives two fields
  // here, not three.
  if (!failure.call.empty()) {
    fields.push_back(failure.call);
    if (failure.code) fields.push_back("code " + std::to_string(*failure.code));
    fields.push_back(failure.path);
  }
  return fields;
}

std::string RecordLineOf(const FileOutcome& outcome) {
  using Done = FileOutcome::Done;
  namespace words = record_words;
  std::vector<std::string> details;
  std::string_view done = words::kNotReached;
  switch (outcome.done) {
    case Done::kUnchanged:
      done = words::kUnchanged;
      break;
    case Done::kConverted:
    case Done::kRewritten:
      done = outcome.done == Done::kConverted ? words::kConverted : words::kRewritten;
      details = {std::to_string(outcome.sizeBefore), std::to_string(outcome.sizeAfter)};
      break;
    case Done::kNotASave:
      done = words::kNotASave;
      break;
    case Done::kNewer:
      done = words::kNewer;
      break;
    case Done::kUnreadable:
      done = words::kUnreadable;
      break;
    case Done::kSkipped:
      done = WordsOf(outcome.refusal).record;
      break;
    case Done::kError:
      done = words::kConversionError;
      if (outcome.failure) details = RecordCause(*outcome.failure);
      break;
    case Done::kNotReached:
      break;
  }
  // Checksums follow the sizes or the cause: a file converted from 100 to 120 bytes gives 100,
  // 120, then the copy's field and the written file's.
  if (outcome.copyCrc) details.push_back(CopyCrcField(*outcome.copyCrc));
  if (outcome.writtenCrc) details.push_back(WrittenCrcField(*outcome.writtenCrc));
  return RecordFileLine(outcome.name, outcome.version, done, details);
}

void AppendToRecord(const std::string& recordPath, const std::string& lines, RecordFlush flush) {
  // A run without a record has an empty path, so callers append without checking first.
  if (recordPath.empty()) return;
  try {
    platform::AppendToFile(recordPath,
                           std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()),
                           flush == RecordFlush::kYes);
  } catch (const std::exception&) {
  }
}
