#include "driver/record_file.h"

#include <ctime>
#include <exception>
#include <span>

#include "driver/run_record.h"
#include "platform/platform.h"

std::string RecordOpeningNow(const std::string& gameFolder,
                             const std::optional<std::string>& restoredFrom) {
  const int64_t now = std::time(nullptr);
  return RecordOpening({SAVECONV_VERSION, now, LocalUtcOffset(now), restoredFrom, gameFolder});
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
    case Kind::kOther:
      fields.push_back("other");
      break;
  }
  if (!failure.call.empty()) {
    fields.push_back(failure.call);
    fields.push_back("code " + std::to_string(failure.code));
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
  const std::vector<std::string> sizes = {std::to_string(outcome.sizeBefore),
                                          std::to_string(outcome.sizeAfter)};
  switch (outcome.done) {
    case Done::kConverted:
      return RecordFileLine(outcome.name, outcome.version, "converted", sizes);
    case Done::kRewritten:
      return RecordFileLine(outcome.name, outcome.version, "rewritten", sizes);
    case Done::kNotASave:
      return RecordFileLine(outcome.name, outcome.version, "not a save");
    case Done::kNewer:
      return RecordFileLine(outcome.name, outcome.version, "newer version");
    case Done::kUnreadable:
      return RecordFileLine(outcome.name, outcome.version, "too short or unreadable");
    case Done::kSkipped:
      return RecordFileLine(outcome.name, outcome.version, SkippedWord(outcome.refusal));
    case Done::kError: {
      const std::vector<std::string> cause =
          outcome.failure ? RecordCause(*outcome.failure) : std::vector<std::string>{};
      return RecordFileLine(outcome.name, outcome.version, "conversion error", cause);
    }
    case Done::kNotReached:
      break;
  }
  return RecordFileLine(outcome.name, outcome.version, "not reached");
}

void AppendToRecord(const std::string& recordPath, const std::string& lines, bool flush) {
  if (recordPath.empty()) return;
  try {
    platform::AppendToFile(
        recordPath, std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()), flush);
  } catch (const std::exception&) {
  }
}
