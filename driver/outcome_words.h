#pragma once

#include <string_view>

#include "driver/failure.h"
#include "driver/report.h"
#include "driver/texts.h"
#include "model/save_state.h"
#include "platform/platform.h"

// Each outcome's words in one row: what the run's record calls it, what a
// person is told, what --check says. One table per outcome family, so that
// the record, the console and the check cannot drift apart.

// Why a step failed: the record's first cause field, and the console line
// that says what it means and what to do.
struct FailureWords {
  Failure::Kind kind;
  std::string_view record;
  TextId cause;
};
const FailureWords& WordsOf(Failure::Kind kind);

// Why a save cannot be replaced: the record's word, the console line under
// its name, --check's verdict, and the failure it is when it stops a step.
struct RefusalWords {
  platform::Refusal refusal;
  std::string_view record;
  TextId skipped;
  TextId check;
  Failure::Kind failure;
};
const RefusalWords& WordsOf(platform::Refusal refusal);

// Why the loader leaves a file as it is: what the run did, the record's
// word, the loader's line, and --check's text (one line, where the newer
// version's message spans two).
struct LoadWords {
  LoadRefusal refusal;
  FileOutcome::Done done;
  std::string_view record;
  TextId line;
  TextId check;
};
const LoadWords& WordsOf(LoadRefusal refusal);
