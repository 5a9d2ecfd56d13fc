/*
 * Pins the text of a run record and what reading it back gives. Start times are checked in both
 * directions, then each line builder's output byte for byte, and last, whole records joined from
 * those builders are read by ParseRecord and its summary is compared. A change to the written form
 * therefore has to agree with both the literal lines here and the reader. Expected lines from the
 * builders end in the platform's own line end, so the same cases serve each system.
 */
#include "driver/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// A std::string, so that a plain literal can be joined to it with +.
const std::string kEnd(platform::kLineEnd);

TEST(StartTime, IsoLocalTimeWithItsOffsetAndBack) {
  struct Case {
    int64_t seconds;
    // Seconds east of UTC, negative to the west. It changes only the text, never the moment.
    int32_t offset;
    std::string text;
  };
  // 1714565229 is 12:07:09 UTC: nine hours more gives 21:07:09, five and a half less 06:37:09. The
  // others cover a leap day in a century year, an offset that carries the date into the next year,
  // and a negative time, where -1 less an hour is 22:59:59 on the last day of 1969.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {1714565229, 9 * 3600, "2024-05-01T21:07:09+09:00"},
      {1714565229, -(5 * 3600 + 30 * 60), "2024-05-01T06:37:09-05:30"},
      {951782400, 0, "2000-02-29T00:00:00+00:00"},
      {1735689599, 9 * 3600, "2025-01-01T08:59:59+09:00"},
      {-1, -3600, "1969-12-31T22:59:59-01:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatStartTime(c.seconds, c.offset), c.text);
    // The offset in the text has to be taken off again, or only the zero offset cases would return
    // their seconds.
    EXPECT_EQ(ParseStartTime(c.text), c.seconds) << c.text;
  }
}

TEST(StartTime, AnythingElseIsNoTime) {
  // Each text departs from the written form in some way: a part left out, Z for the offset, a
  // space for the T, a day February lacks, hour 24, no colon in the offset, a trailing character,
  // a letter in the year.
  for (const char* text :
       {"", "2024-05-01", "2024-05-01T21:07:09", "2024-05-01T21:07:09Z",
        "2024-05-01 21:07:09+09:00", "2024-02-30T21:07:09+09:00", "2024-05-01T24:07:09+09:00",
        "2024-05-01T21:07:09+0900", "2024-05-01T21:07:09+09:00x", "20x4-05-01T21:07:09+09:00"}) {
    EXPECT_EQ(ParseStartTime(text), std::nullopt) << text;
  }
}

// TZ set for a scope, then put back as it was, so that no later test of the
// program runs in this zone.
class ZoneForScope {
 public:
  explicit ZoneForScope(const char* zone) {
    // Copied before Set runs, since changing the environment may invalidate the pointer getenv
    // returned. Unset stays nullopt, apart from set but empty.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    Set(zone);
  }
  ~ZoneForScope() { Set(saved_ ? saved_->c_str() : nullptr); }
  // A copy would put the old zone back when it ended, while the first object still relied on the
  // new one.
  ZoneForScope(const ZoneForScope&) = delete;
  ZoneForScope& operator=(const ZoneForScope&) = delete;

 private:
  // Null removes the variable.
  static void Set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");  // an empty value removes it
    _tzset();
#else
    if (zone) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps the zone it last read, and localtime_r need not look at TZ again, so the
    // change is sure to count only after this call.
    tzset();
#endif
  }
  std::optional<std::string> saved_;
};

TEST(StartTime, LocalOffsetIsTheZonesOwn) {
  // POSIX writes the sign the other way round: JST-9 is nine hours ahead of UTC. It has no summer
  // time, so the expected offset holds on whatever day the test runs. The object needs a name, or
  // it would restore the zone at the end of this statement.
  const ZoneForScope zone("JST-9");
  const int64_t now = std::time(nullptr);
  EXPECT_EQ(LocalUtcOffset(now), 9 * 3600);
  EXPECT_EQ(ParseStartTime(FormatStartTime(now, LocalUtcOffset(now))), now);
}

TEST(RecordLines, TabSeparatedUtf8WithTheSystemsLineEnd) {
  // The system's own path, as a run records its game folder.
  const std::string folder = platform::kPathSeparator == '\\' ? "C:\\Games\\Demo" : "/games/demo";
  RecordStart run{"1.0.0", 1714565229, 9 * 3600, std::nullopt, folder};
  // The opening begins with the UTF-8 byte order mark, EF BB BF. With no restoredFrom the third
  // field is "run"; with one it is "restore", and the backup's name comes as a field of its own
  // before the folder.
  EXPECT_EQ(RecordOpening(run),
            "\xEF\xBB\xBFsaveconv 1.0.0\t2024-05-01T21:07:09+09:00\trun\t" + folder + kEnd);
  RecordStart restore = run;
  restore.restoredFrom = "Backup02";
  EXPECT_EQ(
      RecordOpening(restore),
      "\xEF\xBB\xBFsaveconv 1.0.0\t2024-05-01T21:07:09+09:00\trestore\tBackup02\t" + folder + kEnd);
  EXPECT_EQ(RecordBackupLine(3, BackupState::kComplete), "backup\t3\tcomplete" + kEnd);
  EXPECT_EQ(RecordBackupLine(0, BackupState::kIncomplete), "backup\t0\tincomplete" + kEnd);
  const std::vector<std::string> sizes = {"1200", "980"};
  // Extra details follow the outcome, one field each.
  EXPECT_EQ(RecordFileLine("a.sav", 12, "converted", sizes),
            "a.sav\t12\tconverted\t1200\t980" + kEnd);
  // A missing version is written as "-", so that the outcome stays the third field.
  EXPECT_EQ(RecordFileLine("b.ini", std::nullopt, "not a save"), "b.ini\t-\tnot a save" + kEnd);
  EXPECT_EQ(CopyCrcField(0x0E219EE8), "copy crc32 0E219EE8");
  // Checksums are padded to eight upper-case digits: 0xABC becomes 00000ABC.
  EXPECT_EQ(WrittenCrcField(0xABC), "written crc32 00000ABC");
  EXPECT_EQ(RecordEndLine(1, 1714565235, 9 * 3600),
            "end\texit 1\t2024-05-01T21:07:15+09:00" + kEnd);
  EXPECT_EQ(RecordEndLine(1, 1714565235, 9 * 3600, true),
            "end\texit 1\t2024-05-01T21:07:15+09:00\tinterrupted" + kEnd);
  EXPECT_EQ(RecordCopyLine("a.sav", 0x0E219EE8), "copy\ta.sav\tcopy crc32 0E219EE8" + kEnd);
  const std::vector<std::string> cause = {"system error", "fsync", "code 5", folder};
  EXPECT_EQ(RecordFolderNotFlushedLine(cause),
            "folder not flushed\tsystem error\tfsync\tcode 5\t" + folder + kEnd);
}

// Fields are split at tabs and records at line ends, so a raw one in a name would shift or break
// what follows. Such bytes, and those that are not valid UTF-8, are written as \x and two
// upper-case digits.
TEST(RecordLines, ANameNeverSplitsALineNorBreaksTheUtf8) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Bad bytes are escaped one at a time: 83 cannot start a character, but the 5A after it is a
  // plain Z and stays. In "cut", E3 82 lacks its third byte, so both are escaped, while whole
  // characters pass unchanged.
  const Case cases[] = {
      {"a\tb.sav", "a\\x09b.sav"},
      {"a\nb.sav", "a\\x0Ab.sav"},
      {"a\r.sav", "a\\x0D.sav"},
      {"\x83\x5a.sav", "\\x83Z.sav"},               // a code page 932 name on Linux
      {"\xC0\xAF.sav", "\\xC0\\xAF.sav"},           // an overlong form
      {"\xED\xA0\x80.sav", "\\xED\\xA0\\x80.sav"},  // a surrogate
      {"\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.sav", "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.sav"},
      {"\xF0\x9F\x8E\xAE.sav", "\xF0\x9F\x8E\xAE.sav"},
      {"cut\xE3\x82", "cut\\xE3\\x82"},
      {"a\x01.sav", "a\\x01.sav"},
#ifndef _WIN32
      // The backslash too, so that this name and the one above differ.
      {"a\\x01.sav", "a\\x5Cx01.sav"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordFileLine(c.name, std::nullopt, "not reached"),
              c.shown + "\t-\tnot reached" + kEnd)
        << c.shown;
  }
}

TEST(ParseRecord, StartTimeAndWhetherTheBackupWasComplete) {
  // The tab in the folder makes every case built on this opening also a check that such a name
  // does not upset the reading.
  const std::string opening =
      RecordOpening({"1.0.0", 1714565229, 9 * 3600, std::nullopt, "/home/p/game\twith tab"});
  const std::string copies = RecordCopyLine("a.sav", 1) + RecordCopyLine("b\tc.sav", 2);
  struct Case {
    std::string bytes;
    std::optional<int64_t> startTime;
    bool complete;
    bool vouches = false;  // it lists its copies
    // Set by the end line, whatever its exit code and even when interrupted.
    bool finished = false;
  };
  // The later cases are written by hand: the mark may be absent and either line end is accepted on
  // any system. An unreadable time loses only the time, but a first line that is not saveconv's,
  // or is absent, makes the backup line count for nothing.
  const Case cases[] = {
      {opening + RecordBackupLine(2, BackupState::kComplete) +
           RecordFileLine("a.sav", 41, "rewritten") + RecordEndLine(0, 1714565230, 0),
       1714565229, true, false, true},
      {opening + RecordBackupLine(2, BackupState::kComplete), 1714565229,
       true},  // a run cut short after its backup
      // Cut short after it vouched for its copies, a line of a file or none
      // (a power cut), or finished, an interrupt ending it.
      {opening + RecordBackupLine(2, BackupState::kComplete) + copies, 1714565229, true, true},
      {opening + RecordBackupLine(2, BackupState::kComplete) + copies +
           RecordFileLine("a.sav", 20, "converted"),
       1714565229, true, true},
      {opening + RecordBackupLine(2, BackupState::kComplete) + copies +
           RecordEndLine(1, 1714565230, 0, true),
       1714565229, true, true, true},
      {opening + RecordBackupLine(2, BackupState::kIncomplete) + RecordEndLine(1, 1714565230, 0),
       1714565229, false, false, true},
      {opening, 1714565229, false},
      {"saveconv 1.0.0\t2024-05-01T21:07:09+09:00\trun\t/g\r\nbackup\t1\tcomplete\r\n", 1714565229,
       true},
      {"saveconv 1.0.0\t2024-05-01T21:07:09+09:00\trun\t/g\nbackup\t1\tcomplete\n", 1714565229,
       true},
      {"\xEF\xBB\xBFsaveconv 1.0.0\tyesterday\trun\t/g\nbackup\t1\tcomplete\n", std::nullopt, true},
      {"\xEF\xBB\xBFnotes\t2024-05-01T21:07:09+09:00\trun\t/g\nbackup\t1\tcomplete\n", std::nullopt,
       false},
      {"", std::nullopt, false},
      {"backup\t1\tcomplete\n", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const RecordSummary summary = ParseRecord(c.bytes);
    EXPECT_EQ(summary.startTime, c.startTime) << c.bytes;
    EXPECT_EQ(summary.backupComplete, c.complete) << c.bytes;
    EXPECT_EQ(summary.vouches, c.vouches) << c.bytes;
    EXPECT_EQ(summary.finished, c.finished) << c.bytes;
    if (c.vouches) {
      // ASSERT, not EXPECT, so that copies[1] is not read when fewer came back.
      ASSERT_EQ(summary.copies.size(), 2u);
      // Names are kept in their escaped form, so a caller must pass a real name through
      // RecordField before comparing.
      EXPECT_EQ(summary.copies[1].field, RecordField("b\tc.sav"));
      EXPECT_EQ(summary.copies[1].crc, 2u);
      // A copy line must not be taken for a file that is named "copy".
      EXPECT_TRUE(std::ranges::none_of(summary.files,
                                       [](const RecordedFile& f) { return f.field == "copy"; }));
    }
  }
}

TEST(ParseRecord, EachFileLineWithItsVersionOutcomeAndCopysChecksum) {
  // The sizes carry no label, so the checksums have to be found by their words, not by their
  // position.
  const std::vector<std::string> converted = {"1200", "980", CopyCrcField(0xDEADBEEF),
                                              WrittenCrcField(0x12345678)};
  const std::vector<std::string> notReached = {CopyCrcField(0x0000000F)};
  RecordStart start{"1.0.0", 1714565229, 0, "Backup01", "/g"};
  // The folder, copies removed and end lines stand after the files and must not be counted among
  // them: three files are expected.
  const std::string bytes = RecordOpening(start) + RecordBackupLine(3, BackupState::kComplete) +
                            RecordFileLine("a\tb.sav", 20, "converted", converted) +
                            RecordFileLine("c.ini", std::nullopt, "not a save") +
                            RecordFileLine("d.sav", 41, "not reached", notReached) +
                            RecordFolderNotFlushedLine(
                                std::vector<std::string>{"system error", "fsync", "code 5", "/g"}) +
                            RecordCopiesRemovedLine() + RecordEndLine(1, 1714565230, 0);
  const RecordSummary summary = ParseRecord(bytes);
  EXPECT_TRUE(summary.restore);
  ASSERT_EQ(summary.files.size(), 3u);
  EXPECT_EQ(summary.files[0].field, RecordField("a\tb.sav"));
  EXPECT_EQ(summary.files[0].version, 20u);
  EXPECT_EQ(summary.files[0].done, "converted");
  EXPECT_EQ(summary.files[0].copyCrc, 0xDEADBEEFu);
  EXPECT_EQ(summary.files[0].writtenCrc, 0x12345678u);
  // The "-" reads back as no version, not as 0.
  EXPECT_EQ(summary.files[1].version, std::nullopt);
  EXPECT_EQ(summary.files[1].copyCrc, std::nullopt);
  EXPECT_EQ(summary.files[2].copyCrc, 0xFu);
  EXPECT_FALSE(ParseRecord(RecordOpening({"1.0.0", 0, 0, std::nullopt, "/g"})).restore);
}

}  // namespace
