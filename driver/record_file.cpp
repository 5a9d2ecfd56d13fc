#include "driver/record_file.h"

#include <ctime>
#include <exception>
#include <span>

#include "driver/run_record.h"
#include "platform/platform.h"
#include "storage/crc32.h"

std::string RecordOpeningNow(const std::string& gameFolder,
                             const std::optional<std::string>& restoredFrom) {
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
  if (!bytes) return std::nullopt;
  return Crc32(0, *bytes);
}

std::vector<std::string> RecordCause(const Failure& failure) {
  using Kind = Failure::Kind;
  std::vector<std::string> fields;
  switch (failure.kind) {
    case Kind::kDamaged:
      fields.push_back(failure.offset
                           ? "decode error at payload offset " + std::to_string(*failure.offset)
                           : "damaged");
      break;
    case Kind::kDiskFull:
      fields.push_back("disk full");
      break;
    case Kind::kInUse:
      fields.push_back("in use");
      break;
    case Kind::kNoPermission:
      fields.push_back("no permission");
      break;
    case Kind::kNotRegularFile:
      fields.push_back("not a regular file");
      break;
    case Kind::kOutOfMemory:
      fields.push_back("out of memory");
      break;
    case Kind::kSystem:
      fields.push_back("system error");
      break;
    case Kind::kInternal:
      fields.push_back("internal error");
      if (!failure.detail.empty()) fields.push_back(failure.detail);
      break;
  }
  if (!failure.call.empty()) {
    fields.push_back(failure.call);
    if (failure.code) fields.push_back("code " + std::to_string(*failure.code));
    fields.push_back(failure.path);
  }
  return fields;
}

namespace {

std::string_view SkippedWord(platform::Refusal refusal) {
  switch (refusal) {
    case platform::Refusal::kReadOnly:
      return "skipped read-only";
    case platform::Refusal::kOwner:
      return "skipped owner";
    case platform::Refusal::kAccessList:
      return "skipped access list";
    case platform::Refusal::kNotRegularFile:
      return "skipped not a regular file";
    case platform::Refusal::kFolder:
      return "skipped folder";
    case platform::Refusal::kNone:
      break;
  }
  return "skipped";
}

}  // namespace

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
      // A save written whose folder could not be flushed: then why.
      if (outcome.failure) {
        for (std::string& field : RecordCause(*outcome.failure))
          details.push_back(std::move(field));
      }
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
      done = SkippedWord(outcome.refusal);
      break;
    case Done::kError:
      done = words::kConversionError;
      if (outcome.failure) details = RecordCause(*outcome.failure);
      break;
    case Done::kNotReached:
      break;
  }
  if (outcome.copyCrc) details.push_back(CopyCrcField(*outcome.copyCrc));
  if (outcome.writtenCrc) details.push_back(WrittenCrcField(*outcome.writtenCrc));
  return RecordFileLine(outcome.name, outcome.version, done, details);
}

void AppendToRecord(const std::string& recordPath, const std::string& lines, RecordFlush flush) {
  if (recordPath.empty()) return;
  try {
    platform::AppendToFile(recordPath,
                           std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()),
                           flush == RecordFlush::kYes);
  } catch (const std::exception&) {
  }
}
