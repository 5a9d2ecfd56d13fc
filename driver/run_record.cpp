/*
 * Turns a run or a restore into tab-separated lines of text and reads such a text back. The line
 * builders all go through Line, which escapes every field with RecordField, so tabs and line ends
 * in the bytes are separators alone. ParseRecord cuts the bytes with NextLine and SplitFields,
 * takes the opening and the backup line by position, and tells later lines apart by their first
 * field. Names stay escaped after parsing, so a real name matches a parsed one only after it has
 * gone through RecordField too. Nothing here opens a file: the functions hand strings back and
 * keep no state between calls.
 */
#include "driver/run_record.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

namespace words = record_words;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// A Linux name may hold a tab, a line end or bytes that are no UTF-8; each
// such byte becomes \xNN, so that a field never splits a line and the file
// stays UTF-8. So does the backslash itself where it is no separator, so
// that no two Linux names share a field (one may hold "\x01" as four bytes).
std::string RecordField(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string field;
  while (!text.empty()) {
    const size_t length = platform::FirstUtf8Char(text).length;
    const auto lead = static_cast<uint8_t>(text[0]);
    const bool backslash = lead == '\\' && platform::kPathSeparator != '\\';
    if (length == 0 || lead < 0x20 || lead == 0x7F || backslash) {
      field += "\\x";
      field += kHex[lead >> 4];
      field += kHex[lead & 0xF];
      // One byte goes at a time, even when length is 0, so the loop always advances and a valid
      // character right after a bad byte is still read whole. A tab comes out as \x09.
      text.remove_prefix(1);
    } else {
      field += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return field;
}

namespace {

// The first field must not be empty: a tab is added only once the line holds something, so an
// empty first field would vanish and shift the others one place to the left.
std::string Line(std::initializer_list<std::string_view> fields,
                 std::span<const std::string> more = {}) {
  std::string line;
  for (const std::string_view field : fields) {
    if (!line.empty()) line += '\t';
    line += RecordField(field);
  }
  for (const std::string& field : more) {
    line += '\t';
    line += RecordField(field);
  }
  line += platform::kLineEnd;
  return line;
}

// Gives at least one field: an empty line yields one empty field, and a tab at the end yields an
// empty last one. The views point into the caller's bytes and live no longer than they do.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The next line of text (without its line end, of either platform), and text
// moved past it.
std::string_view NextLine(std::string_view& text) {
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // Without a line end the rest of the text is the last line, and text becomes empty, which is
  // what ends ParseRecord's loop.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Pads with zeros on the left up to width, so 7 in width 2 is "07"; a longer number keeps all its
// digits.
std::string Digits(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<size_t>(width)) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return digits;
}

// Reads exactly width decimal digits from text.
std::optional<int32_t> ReadDigits(std::string_view& text, size_t width) {
  // Text moves only on success. The widths used here, 2 and 4, keep the value far inside an
  // int32_t.
  if (text.size() < width) return std::nullopt;
  int32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(width);
  return value;
}

bool ReadChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

constexpr int64_t kSecondsPerDay = 86400;

// The date must exist in the calendar, which is why ParseStartTime tests ok() before it calls
// this. 2 January 1970 gives 1.
int64_t DaysSince1970(int32_t year, int32_t month, int32_t day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  return sys_days{date}.time_since_epoch().count();
}

// Seconds since 1970 of a broken-down time read as if it were UTC.
int64_t AsUtcSeconds(const std::tm& time) {
  // A tm counts its years from 1900 and its months from 0.
  return DaysSince1970(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday) * kSecondsPerDay +
         time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec;
}

}  // namespace

std::string FormatStartTime(int64_t seconds, int32_t utcOffset) {
  using namespace std::chrono;
  // The offset is added first and the sum then split as if it were UTC: second 0 with offset 32400
  // reads 1970-01-01T09:00:00+09:00.
  const int64_t local = seconds + utcOffset;
  int64_t days = local / kSecondsPerDay;
  int64_t rest = local % kSecondsPerDay;
  // Division rounds toward zero, so an instant before 1970 leaves a negative rest. Local second -1
  // starts as day 0, rest -1 and becomes day -1, rest 86399: 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  // The sign is written on its own, so hours and minutes come from the magnitude: -12600 gives 210
  // minutes and reads -03:30.
  const int32_t offsetMinutes = (utcOffset < 0 ? -utcOffset : utcOffset) / 60;
  return Digits(static_cast<int>(date.year()), 4) + '-' +
         Digits(static_cast<unsigned>(date.month()), 2) + '-' +
         Digits(static_cast<unsigned>(date.day()), 2) + 'T' + Digits(rest / 3600, 2) + ':' +
         Digits(rest / 60 % 60, 2) + ':' + Digits(rest % 60, 2) + (utcOffset < 0 ? '-' : '+') +
         Digits(offsetMinutes / 60, 2) + ':' + Digits(offsetMinutes % 60, 2);
}

// Each read takes its part off the front of text, so the order of the steps is the format itself;
// a missing part or anything left over at the end gives nothing.
std::optional<int64_t> ParseStartTime(std::string_view text) {
  const auto year = ReadDigits(text, 4);
  if (!year || !ReadChar(text, '-')) return std::nullopt;
  const auto month = ReadDigits(text, 2);
  if (!month || !ReadChar(text, '-')) return std::nullopt;
  const auto day = ReadDigits(text, 2);
  if (!day || !ReadChar(text, 'T')) return std::nullopt;
  const auto hour = ReadDigits(text, 2);
  if (!hour || !ReadChar(text, ':')) return std::nullopt;
  const auto minute = ReadDigits(text, 2);
  if (!minute || !ReadChar(text, ':')) return std::nullopt;
  const auto second = ReadDigits(text, 2);
  if (!second || text.empty()) return std::nullopt;
  const char sign = text[0];
  text.remove_prefix(1);
  if (sign != '+' && sign != '-') return std::nullopt;
  const auto offsetHours = ReadDigits(text, 2);
  if (!offsetHours || !ReadChar(text, ':')) return std::nullopt;
  const auto offsetMinutes = ReadDigits(text, 2);
  if (!offsetMinutes || !text.empty()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Second 60 is let through, as a leap second may be written so; it counts as the first second of
  // the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60 || *offsetMinutes > 59) {
    return std::nullopt;
  }
  // The text holds local time, so the offset is taken away to reach UTC: 21:07:09+09:00 has offset
  // 32400 and names 12:07:09 UTC.
  const int64_t offset = (*offsetHours * 3600 + *offsetMinutes * 60) * (sign == '-' ? -1 : 1);
  return DaysSince1970(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 +
         *second - offset;
}

// The standard library's own local time: the same on every build, with the
// offset found as the difference between the local and the UTC reading.
int32_t LocalUtcOffset(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  const std::tm* local = std::localtime(&time);
  if (local == nullptr) return 0;
  // Turned into a number before gmtime is called, because both functions may return the same
  // static buffer and the second call would overwrite the local reading.
  const int64_t localSeconds = AsUtcSeconds(*local);
  const std::tm* utc = std::gmtime(&time);
  if (utc == nullptr) return 0;
  return static_cast<int32_t>(localSeconds - AsUtcSeconds(*utc));
}

std::string RecordOpening(const RecordStart& start) {
  const std::string tool = "saveconv " + start.version;
  const std::string time = FormatStartTime(start.startTime, start.utcOffset);
  std::string opening(kByteOrderMark);
  // The word for run or restore is the third field in both forms, where ParseRecord looks for it;
  // a restore puts its source folder between that word and the game folder.
  if (start.restoredFrom) {
    opening += Line({tool, time, words::kRestore, *start.restoredFrom, start.gameFolder});
  } else {
    opening += Line({tool, time, words::kRun, start.gameFolder});
  }
  return opening;
}

std::string RecordBackupLine(uint64_t count, BackupState state,
                             std::span<const std::string> details) {
  const bool complete = state == BackupState::kComplete;
  return Line(
      {words::kBackup, std::to_string(count), complete ? words::kComplete : words::kIncomplete},
      details);
}

std::string RecordCopyLine(std::string_view name, uint32_t crc) {
  return Line({words::kCopy, name, CopyCrcField(crc)});
}

std::string RecordFileLine(std::string_view name, std::optional<uint32_t> version,
                           std::string_view done, std::span<const std::string> details) {
  // ParseVersion refuses "-", so a file without a version reads back without one.
  const std::string held = version ? std::to_string(*version) : "-";
  return Line({name, held, done}, details);
}

namespace {

std::string Hex32(uint32_t value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex(8, '0');
  // Fills from the last digit to the first and leaves leading zeros in place: 0x1A2B becomes
  // 00001A2B.
  for (size_t i = 8; i-- > 0; value >>= 4) hex[i] = kHex[value & 0xF];
  return hex;
}

// Takes just the form Hex32 writes: eight digits, capitals only. A checksum cut short is therefore
// refused, not read as a smaller number.
std::optional<uint32_t> ParseHex32(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::optional<uint32_t> ParseVersion(std::string_view text) {
  // Nine digits are at most 999999999, which fits in 32 bits, so the loop below cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::string CopyCrcField(uint32_t crc) { return std::string(words::kCopyCrc) + Hex32(crc); }

std::string WrittenCrcField(uint32_t crc) { return std::string(words::kWrittenCrc) + Hex32(crc); }

std::string RecordCopiesRemovedLine() { return Line({words::kCopiesRemoved, "no save changed"}); }

std::string RecordFolderNotFlushedLine(std::span<const std::string> cause) {
  return Line({words::kFolderNotFlushed}, cause);
}

std::string RecordEndLine(int exitCode, int64_t endTime, int32_t utcOffset, bool interrupted) {
  const std::string code = "exit " + std::to_string(exitCode);
  const std::string time = FormatStartTime(endTime, utcOffset);
  if (interrupted) return Line({words::kEnd, code, time, words::kInterrupted});
  return Line({words::kEnd, code, time});
}

// Never fails outright: whatever is missing or malformed keeps its default in the summary, and a
// first line that is not the tool's gives back an empty summary.
RecordSummary ParseRecord(std::string_view bytes) {
  RecordSummary summary;
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  const std::vector<std::string_view> first = SplitFields(NextLine(bytes));
  if (first.size() < 4 || !first[0].starts_with("saveconv ")) return summary;
  summary.startTime = ParseStartTime(first[1]);
  summary.restore = first[2] == words::kRestore;
  const std::vector<std::string_view> backup = SplitFields(NextLine(bytes));
  summary.backupComplete =
      backup.size() >= 3 && backup[0] == words::kBackup && backup[2] == words::kComplete;
  // No save pattern lists "copy", "end", "copies removed" or "folder not
  // flushed": the other lines of three fields or more are the files'.
  while (!bytes.empty()) {
    const std::vector<std::string_view> fields = SplitFields(NextLine(bytes));
    // Tested before the field count, so a bare "end" counts too.
    if (!fields.empty() && fields[0] == words::kEnd) {
      summary.finished = true;
      continue;
    }
    // Drops short lines, such as the one for removed copies or one cut off early. The folder line
    // needs its own test, since its causes can bring it to three fields.
    if (fields.size() < 3 || fields[0] == words::kFolderNotFlushed) continue;
    if (fields[0] == words::kCopy) {
      const std::optional<uint32_t> crc = fields[2].starts_with(words::kCopyCrc)
                                              ? ParseHex32(fields[2].substr(words::kCopyCrc.size()))
                                              : std::nullopt;
      // A copy with an unreadable checksum is left out, and the record vouches only once at least
      // one copy has a good one.
      if (crc) {
        summary.copies.push_back({std::string(fields[1]), *crc});
        summary.vouches = true;
      }
      continue;
    }
    RecordedFile& file = summary.files.emplace_back();
    file.field = fields[0];
    file.version = ParseVersion(fields[1]);
    file.done = fields[2];
    // Details follow the name, version and outcome, and are known by their opening words, so their
    // order is free and sizes or causes are passed over.
    for (size_t i = 3; i < fields.size(); ++i) {
      if (fields[i].starts_with(words::kCopyCrc)) {
        file.copyCrc = ParseHex32(fields[i].substr(words::kCopyCrc.size()));
      } else if (fields[i].starts_with(words::kWrittenCrc)) {
        file.writtenCrc = ParseHex32(fields[i].substr(words::kWrittenCrc.size()));
      }
    }
  }
  return summary;
}
