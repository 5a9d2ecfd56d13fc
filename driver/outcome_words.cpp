/*
 * Gives each outcome value the row of words that the record, the console and --check share for it.
 * Constant tables hold the rows, one table per outcome family, and the WordsOf overloads search
 * them through one shared lookup. The rows last as long as the program, so a caller may keep the
 * reference it gets.
 */
#include "driver/outcome_words.h"

#include <algorithm>
#include <iterator>

#include "driver/run_record.h"

namespace {

namespace words = record_words;
using Kind = Failure::Kind;
using platform::Refusal;

// kInternal stays last: Find falls back to the last row, so a kind without a row reads as an
// internal error.
constexpr FailureWords kFailures[] = {
    {Kind::kDamaged, "damaged", TextId::kCauseDamaged},
    {Kind::kDiskFull, "disk full", TextId::kCauseDiskFull},
    {Kind::kInUse, "in use", TextId::kCauseInUse},
    {Kind::kNoPermission, "no permission", TextId::kCauseNoPermission},
    {Kind::kNotRegularFile, "not a regular file", TextId::kCauseNotRegularFile},
    {Kind::kOutOfMemory, "out of memory", TextId::kCauseOutOfMemory},
    {Kind::kSystem, "system error", TextId::kCauseSystem},
    {Kind::kInternal, "internal error", TextId::kCauseInternal},
};

// A folder shares both console texts with a file that is not regular, but as a failure it counts
// as no permission.
constexpr RefusalWords kRefusals[] = {
    {Refusal::kReadOnly, "skipped read-only", TextId::kSkippedReadOnly, TextId::kCheckReadOnly,
     Kind::kNoPermission},
    {Refusal::kOwner, "skipped owner", TextId::kSkippedOwner, TextId::kCheckSkippedOwner,
     Kind::kNoPermission},
    {Refusal::kAccessList, "skipped access list", TextId::kSkippedAccessList,
     TextId::kCheckSkippedAccessList, Kind::kNoPermission},
    {Refusal::kNotRegularFile, "skipped not a regular file", TextId::kSkippedOther,
     TextId::kCheckSkippedOther, Kind::kNotRegularFile},
    {Refusal::kFolder, "skipped folder", TextId::kSkippedOther, TextId::kCheckSkippedOther,
     Kind::kNoPermission},
    // Never a file's outcome; listed so that every refusal has its row.
    {Refusal::kNone, "skipped", TextId::kSkippedOther, TextId::kCheckSkippedOther,
     Kind::kNoPermission},
};

// RecordLineOf picks its word from done, not from this table, so a changed record word must be
// changed there too.
constexpr LoadWords kLoads[] = {
    {LoadRefusal::kNotASave, FileOutcome::Done::kNotASave, words::kNotASave, TextId::kNotASave,
     TextId::kNotASave},
    {LoadRefusal::kNewer, FileOutcome::Done::kNewer, words::kNewer, TextId::kNewerVersion,
     TextId::kCheckNewer},
    {LoadRefusal::kEmpty, FileOutcome::Done::kUnreadable, words::kUnreadable, TextId::kLoadFailed,
     TextId::kLoadFailed},
    // A load that refused nothing yet failed to read: as an empty one.
    {LoadRefusal::kNone, FileOutcome::Done::kUnreadable, words::kUnreadable, TextId::kLoadFailed,
     TextId::kLoadFailed},
};

// Compares the member that field points to, row by row. A key without a row gets the last one
// instead of an error, which makes each table's last row its default.
template <typename Row, size_t N, typename Key>
const Row& Find(const Row (&rows)[N], Key key, Key Row::*field) {
  const auto found = std::ranges::find(rows, key, field);
  return found == std::end(rows) ? rows[N - 1] : *found;
}

}  // namespace

const FailureWords& WordsOf(Failure::Kind kind) {
  return Find(kFailures, kind, &FailureWords::kind);
}

const RefusalWords& WordsOf(platform::Refusal refusal) {
  return Find(kRefusals, refusal, &RefusalWords::refusal);
}

const LoadWords& WordsOf(LoadRefusal refusal) { return Find(kLoads, refusal, &LoadWords::refusal); }
