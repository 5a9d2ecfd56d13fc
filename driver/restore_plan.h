#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/restore_source.h"
#include "platform/platform.h"

// What a restore will do, worked out before it changes anything: the
// restore carries it out, --check --restore prints it.
struct RestoreStep {
  enum class State {
    kPutBack,
    kAlready,         // the save already holds the copy's bytes
    kCopyMissing,     // the record names a copy the folder lacks
    kCopyNotRegular,  // the copy is a link, a folder or a device
    kCopyChanged,     // its bytes are not those its record keeps (or cannot be read)
    kTargetRefused,   // the save cannot be replaced (refusal)
  };
  std::string name;
  std::string copy;    // its path in the backup folder
  std::string target;  // its path in the game folder
  State state = State::kPutBack;
  platform::Refusal refusal = platform::Refusal::kNone;
  std::optional<uint32_t> crc;      // of the copy, once read
  std::optional<uint32_t> version;  // the copy holds
  std::string backupName;           // the backup folder the copy comes from
  // kPutBack: the save is neither what the run wrote nor its copy (the game
  // saved into it since); the restore's own backup keeps it.
  bool changedSinceRun = false;
};

struct RestorePlan {
  std::vector<RestoreStep> steps;
  std::vector<std::string> left;  // saves of the game folder it leaves as they are
  std::optional<size_t> stop;     // the first step that stops the restore
  bool NothingToDo() const;       // every copy already in place
};

// Every copy is looked at (a regular file, never a link, whose bytes match
// its record) and every save it replaces asked whether it can be replaced.
RestorePlan PlanRestore(const RestoreSource& source, const std::vector<CopyToPutBack>& copies,
                        const std::vector<std::string>& saves);

// The plan's largest file to put back and the bytes of the saves it replaces
// (its own backup copies them first): what the restore needs on the disk.
struct RestoreNeeds {
  uint64_t copies = 0;
  uint64_t largest = 0;
};
RestoreNeeds NeedsOf(const RestorePlan& plan);
