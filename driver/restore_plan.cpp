/*
 * Turns the copies chosen from a backup folder into one step each, with its paths, checksum,
 * version and the state that says whether it goes back, is already in place or stops the restore.
 * PlanRestore builds the steps in the order given and Look settles each state from what is on
 * disk. Saves that no copy names are listed apart, to be left alone.
 */
#include "driver/restore_plan.h"

#include <algorithm>
#include <exception>

#include "driver/record_file.h"
#include "model/judge.h"

namespace {

using State = RestoreStep::State;

std::optional<uint32_t> VersionOf(const std::string& path) {
  try {
    return JudgeSave(path, false).version;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the save already holds the copy's bytes; one that cannot be read
// does not (whether it can be replaced says the rest).
bool SameBytes(const std::string& target, const std::string& copy) {
  try {
    return platform::ReadWholeFile(target) == platform::ReadWholeFile(copy);
  } catch (const platform::FileError&) {
    return false;
  }
}

// Returns at the first check that settles the state; a step that passes them all keeps its
// default, kPutBack.
void Look(RestoreStep& step, const CopyToPutBack& copy) {
  if (copy.missing) {
    step.state = State::kCopyMissing;
    return;
  }
  // A link would put whatever it leads to in the save's place.
  if (platform::IsLink(step.copy) || platform::KindOfPath(step.copy) != platform::Kind::kFile) {
    step.state = State::kCopyNotRegular;
    return;
  }
  step.crc = FileCrc(step.copy);
  // Without a recorded checksum the copy only has to be readable.
  if (!step.crc || (copy.crc && step.crc != copy.crc)) {
    step.state = State::kCopyChanged;
    return;
  }
  step.version = copy.version ? copy.version : VersionOf(step.copy);
  // Compared before CheckReplacement, so a save that already matches cannot stop the restore by
  // being irreplaceable.
  if (platform::KindOfPath(step.target) == platform::Kind::kFile &&
      SameBytes(step.target, step.copy)) {
    step.state = State::kAlready;
    return;
  }
  step.refusal = platform::CheckReplacement(step.target);
  if (step.refusal != platform::Refusal::kNone) step.state = State::kTargetRefused;
}

}  // namespace

bool RestorePlan::NothingToDo() const {
  // A stopped plan may have no kPutBack step either, so stop is tested first.
  return !stop && std::ranges::none_of(
                      steps, [](const RestoreStep& step) { return step.state == State::kPutBack; });
}

RestorePlan PlanRestore(const RestoreSource& source, const std::vector<CopyToPutBack>& copies,
                        const std::vector<std::string>& saves) {
  RestorePlan plan;
  for (const CopyToPutBack& copy : copies) {
    RestoreStep& step = plan.steps.emplace_back();
    step.name = copy.name;
    step.copy = platform::JoinPath(source.folder, copy.name);
    step.target = platform::JoinPath(source.gameFolder, copy.name);
    Look(step, copy);
    const bool stops = step.state != State::kPutBack && step.state != State::kAlready;
    // Keeps the first stop; later copies are still looked at.
    if (stops && !plan.stop) plan.stop = plan.steps.size() - 1;
  }
  for (const std::string& name : saves) {
    const bool restored =
        std::ranges::any_of(plan.steps, [&](const RestoreStep& step) { return step.name == name; });
    if (!restored) plan.left.push_back(name);
  }
  return plan;
}
