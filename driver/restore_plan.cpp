/*
 * Works out what a restore would do with each copy before anything is replaced. PlanRestore makes
 * one step a copy, and Look settles its state in a fixed order: the copy itself is checked first,
 * then whether the save already equals it, then whether the save can be replaced. A step starts as
 * kPutBack and keeps that state only if no check changes it. One bad step stops the whole plan,
 * yet the later copies are still looked at.
 */
#include "driver/restore_plan.h"

#include <algorithm>
#include <exception>

#include "driver/record_file.h"
#include "model/judge.h"
#include "platform/platform.h"

namespace {

using State = RestoreStep::State;

std::optional<uint32_t> VersionOf(const std::string& path) {
  try {
    return JudgeSave(path, Judge::kVersionOnly).version;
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

// The save's CRC-32 now; nothing when it is not a file that can be read.
std::optional<uint32_t> TargetCrc(const std::string& target) {
  if (platform::KindOfPath(target) != platform::Kind::kFile) return std::nullopt;
  return FileCrc(target);
}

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
  // An unreadable copy has no CRC and counts as changed; without a recorded CRC, being readable is
  // enough.
  if (!step.crc || (copy.crc && step.crc != copy.crc)) {
    step.state = State::kCopyChanged;
    return;
  }
  step.version = copy.version ? copy.version : VersionOf(step.copy);
  const std::optional<uint32_t> now = TargetCrc(step.target);
  // Equal CRCs do not prove equal bytes, so the contents decide; differing CRCs spare loading both
  // files whole.
  if (now && now == step.crc && SameBytes(step.target, step.copy)) {
    step.state = State::kAlready;
    return;
  }
  // With 0xB recorded as written, a save now at 0xC has changed and one at 0xB has not; a missing
  // save or record value gives false.
  step.changedSinceRun = now && copy.writtenCrc && now != copy.writtenCrc;
  step.refusal = platform::CheckReplacement(step.target);
  if (step.refusal != platform::Refusal::kNone) step.state = State::kTargetRefused;
}

uint64_t SizeOf(const std::string& path) {
  try {
    return platform::FileReader(path).size();
  } catch (const platform::FileError&) {
    // A save that is not there adds nothing to the backup's size.
    return 0;
  }
}

}  // namespace

bool RestorePlan::NothingToDo() const {
  // A stopped plan may have no kPutBack step either, but is not finished work.
  return !stop && std::ranges::none_of(
                      steps, [](const RestoreStep& step) { return step.state == State::kPutBack; });
}

RestorePlan PlanRestore(const RestoreSource& source, const std::vector<CopyToPutBack>& copies,
                        const std::vector<std::string>& saves) {
  RestorePlan plan;
  for (const CopyToPutBack& copy : copies) {
    RestoreStep& step = plan.steps.emplace_back();
    step.name = copy.name;
    step.copy = platform::JoinPath(copy.folder, copy.name);
    step.backupName = copy.backupName;
    step.target = platform::JoinPath(source.gameFolder, copy.name);
    Look(step, copy);
    const bool stops = step.state != State::kPutBack && step.state != State::kAlready;
    if (stops && !plan.stop) plan.stop = plan.steps.size() - 1;
  }
  for (const std::string& name : saves) {
    const bool restored = std::ranges::any_of(plan.steps, [&](const RestoreStep& step) {
      return platform::SameFileName(step.name, name);
    });
    if (!restored) plan.left.push_back(name);
  }
  return plan;
}

RestoreNeeds NeedsOf(const RestorePlan& plan) {
  RestoreNeeds needs;
  for (const RestoreStep& step : plan.steps) {
    if (step.state != State::kPutBack) continue;
    // Backups of replaced saves add up, while copies go back one at a time: saves of 10 and 30
    // bytes with copies of 20 and 25 give 40 and 25.
    needs.copies += SizeOf(step.target);
    needs.largest = std::max(needs.largest, SizeOf(step.copy));
  }
  return needs;
}
