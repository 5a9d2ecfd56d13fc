// libFuzzer target: the bytes are read as a run's record, as a restore reads
// one it finds, and also become the fields of a record the tool writes, which
// must then read back with the start, the backup line and the file line it
// was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "driver/run_record.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "fuzz_record: %s\n", what);
  std::abort();
}

// Takes a fixed-width number off the front of the bytes (zeros once they run out).
template <typename Number>
Number Take(std::string_view& bytes) {
  Number number{};
  const size_t n = bytes.size() < sizeof number ? bytes.size() : sizeof number;
  std::memcpy(&number, bytes.data(), n);
  bytes.remove_prefix(n);
  return number;
}

// A start time whose local reading has four-digit years, and an offset of
// whole minutes within a day, as a record holds them.
constexpr uint64_t kFirstSecond = 86400;
constexpr uint64_t kSeconds = 253402300800 - 2 * kFirstSecond;
constexpr int32_t kOffsetMinutes = 24 * 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseRecord(bytes);

  RecordStart start;
  start.version = "1.0.0";
  start.startTime = static_cast<int64_t>(kFirstSecond + Take<uint64_t>(bytes) % kSeconds);
  start.utcOffset =
      (static_cast<int32_t>(Take<uint16_t>(bytes) % (2 * kOffsetMinutes + 1)) - kOffsetMinutes) *
      60;
  const uint8_t choices = Take<uint8_t>(bytes);
  const uint32_t crc = Take<uint32_t>(bytes);
  const bool complete = (choices & 1) != 0;
  // The rest: the game folder, then what a restore names and a file's name,
  // split at the first zero byte; any byte may be in them.
  const size_t firstZero = bytes.find('\0');
  const std::string_view folder = bytes.substr(0, firstZero);
  const std::string_view rest =
      firstZero == std::string_view::npos ? std::string_view() : bytes.substr(firstZero + 1);
  if ((choices & 2) != 0) start.restoredFrom = std::string(rest);
  start.gameFolder = std::string(folder);
  // A listed file always has a name, and no save pattern lists the first
  // fields of the record's other lines: its last, its copies', a folder's.
  namespace words = record_words;
  const bool listable = !rest.empty() && rest != words::kEnd && rest != words::kCopy &&
                        rest != words::kFolderNotFlushed;
  const std::string name = listable ? std::string(rest) : "a.sav";

  const std::string copyCrc = CopyCrcField(crc);
  const std::string written =
      RecordOpening(start) +
      RecordBackupLine(3, complete ? BackupState::kComplete : BackupState::kIncomplete, {}) +
      RecordCopyLine(name, crc) + RecordFileLine(name, 20, "converted", {&copyCrc, 1}) +
      RecordEndLine(1, start.startTime, start.utcOffset);
  const RecordSummary summary = ParseRecord(written);
  if (summary.startTime != std::optional<int64_t>(start.startTime) ||
      summary.restore != start.restoredFrom.has_value()) {
    Fault("a written record reads back with another first line");
  }
  if (summary.backupComplete != complete) {
    Fault("a written record reads back with another backup line");
  }
  if (summary.files.size() != 1 || summary.files[0].field != RecordField(name) ||
      summary.files[0].version != std::optional<uint32_t>(20) ||
      summary.files[0].done != "converted" ||
      summary.files[0].copyCrc != std::optional<uint32_t>(crc)) {
    Fault("a written record reads back with another file line");
  }
  if (summary.copies.size() != 1 || summary.copies[0].field != RecordField(name) ||
      summary.copies[0].crc != crc || !summary.vouches || !summary.finished) {
    Fault("a written record reads back with another copy line or no end");
  }
  if (ParseStartTime(FormatStartTime(start.startTime, start.utcOffset)) != start.startTime) {
    Fault("a start time does not read back as itself");
  }
  return 0;
}
