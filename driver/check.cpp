#include "driver/check.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "driver/file_list.h"
#include "model/save_state.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "storage/byte_reader.h"
#include "storage/coding.h"
#include "storage/container.h"
#include "storage/loaded_version.h"

namespace {

constexpr int32_t kLastBackupNumber = 99;

// The text of a line after the name, put together in both forms.
class Line {
 public:
  Line& operator<<(const messages::Text& text) {
    cp932_ += text.cp932;
    utf8_ += text.utf8;
    return *this;
  }
  Line& operator<<(uint32_t number) {
    const std::string digits = std::to_string(number);
    cp932_ += digits;
    utf8_ += digits;
    return *this;
  }
  messages::Text Text() const { return {cp932_, utf8_}; }

 private:
  std::string cp932_;
  std::string utf8_;
};

enum class Outcome { kNotReached, kConverted, kUnchanged, kRewritten, kRefused, kReadOnly, kError };

struct Verdict {
  std::optional<uint32_t> version;  // when the payload opens with the magic
  Outcome outcome = Outcome::kNotReached;
  const messages::Text* refusal = nullptr;  // the loader's message
};

std::optional<uint32_t> HeldVersion(const ByteReader& payload) {
  const std::vector<uint8_t>& head = payload.bytes();
  if (head.size() < kPayloadHeadSize || head[0] != (kSaveMagic & 0xFF) ||
      head[1] != (kSaveMagic >> 8)) {
    return std::nullopt;
  }
  return DecodeFixed32(head.data() + 2);
}

// What a run's load and write would do with the file at path; only its
// version when the run ends before it.
Verdict Judge(const std::string& path, bool reached) {
  Verdict verdict;
  try {
    // As the run: the container read into a payload, decoded into the
    // document, encoded as version 41 and made into a file image, only
    // in memory; then the test that the write would make before writing.
    const std::vector<uint8_t> file =
        platform::ReadWholeFile(path).value_or(std::vector<uint8_t>{});
    ByteReader payload(PayloadFromFile(file));
    verdict.version = HeldVersion(payload);
    if (!reached) return verdict;
    ResetSaveState();
    verdict.refusal = PayloadRefusal(payload);
    if (verdict.refusal != nullptr || !DecodeSave(payload)) {
      verdict.outcome = Outcome::kRefused;
      return verdict;
    }
    const std::vector<uint8_t> image = FileFromPayload(EncodeSave());
    if (!platform::CanReplace(path)) {
      verdict.outcome = Outcome::kReadOnly;
    } else if (LoadedVersion == kSaveVersion) {
      verdict.outcome = image == file ? Outcome::kUnchanged : Outcome::kRewritten;
    } else {
      verdict.outcome = Outcome::kConverted;
    }
  } catch (const std::exception&) {
    verdict.outcome = reached ? Outcome::kError : Outcome::kNotReached;
  }
  return verdict;
}

void PrintVerdict(const std::string& name, const Verdict& verdict) {
  Line line;
  line << messages::kCheckAfterName;
  if (verdict.version) {
    line << messages::kCheckVersion << *verdict.version << messages::kCheckVersionEnd;
  }
  switch (verdict.outcome) {
    case Outcome::kNotReached:
      line << messages::kCheckNotReached;
      break;
    case Outcome::kConverted:
      line << messages::kCheckConvert;
      break;
    case Outcome::kUnchanged:
      line << messages::kCheckUnchanged;
      break;
    case Outcome::kRewritten:
      line << messages::kCheckRewritten;
      break;
    case Outcome::kRefused:
      // The newer-version message spans lines; here it keeps to one.
      if (verdict.refusal == &messages::kNewerVersion) {
        line << messages::kCheckNewer;
      } else if (verdict.refusal != nullptr) {
        line << *verdict.refusal;
      }
      line << messages::kCheckLeftAsIs;
      break;
    case Outcome::kReadOnly:
      line << messages::kCheckReadOnly;
      break;
    case Outcome::kError:
      line << messages::kConversionError << messages::kCheckRunEndsHere;
      break;
  }
  platform::WriteStatusLine({}, name, line.Text());
}

}  // namespace

int RunCheck() {
  const std::string toolFolder = platform::ToolFolder();
  const std::vector<std::string> names = ListSaveFiles();

  bool numbersExhausted = true;
  for (int32_t number = 1; number <= kLastBackupNumber && numbersExhausted; ++number) {
    const char digits[] = {static_cast<char>('0' + number / 10),
                           static_cast<char>('0' + number % 10), '\0'};
    numbersExhausted = platform::PathExists(toolFolder + "Backup" + digits);
  }

  // The backup copies every file before the first is converted: a file that
  // cannot be read ends the run there, with nothing converted.
  std::optional<size_t> endsAt;
  bool endsAtBackup = false;
  for (size_t i = 0; i < names.size() && !numbersExhausted && !endsAt; ++i) {
    if (!platform::ReadWholeFile(toolFolder + names[i])) {
      endsAt = i;
      endsAtBackup = true;
    }
  }

  for (size_t i = 0; i < names.size(); ++i) {
    if (endsAtBackup && i == *endsAt) {
      platform::WriteStatusLine(messages::kBackupCopyFailedBefore, names[i],
                                messages::kBackupCopyFailedAfter);
      continue;
    }
    const bool reached = !numbersExhausted && !endsAtBackup && !endsAt;
    const Verdict verdict = Judge(toolFolder + names[i], reached);
    PrintVerdict(names[i], verdict);
    if (verdict.outcome == Outcome::kError) endsAt = i;
  }

  if (numbersExhausted) {
    platform::WriteStatusLine(messages::kBackupNumbersExhausted);
    return 1;
  }
  if (endsAt) {
    platform::WriteStatusLine(messages::kCheckWouldEndBefore, names[*endsAt],
                              messages::kCheckWouldEndAfter);
    return 1;
  }
  platform::WriteStatusLine(messages::kCheckWouldComplete);
  return 0;
}
