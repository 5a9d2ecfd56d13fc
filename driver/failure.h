#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

// Why a step of a run failed, as the person running the tool is told it and
// the run's record keeps it.
struct Failure {
  enum class Kind {
    kDamaged,  // the save's own bytes, as a decoder found them
    kDiskFull,
    kInUse,  // another program holds the file
    kNoPermission,
    kNotRegularFile,  // a folder, FIFO, socket or device named like a save
    kOutOfMemory,
    kSystem,    // another system failure: its call and code
    kInternal,  // a fault of the tool itself (a length or logic error)
  };
  Kind kind = Kind::kInternal;
  std::optional<uint64_t> offset;   // kDamaged: where in the payload decoding failed
  std::optional<uint32_t> classId;  // kDamaged: a ClassID that names no class
  std::string call;                 // a system call's name, when one failed
  std::string path;
  std::optional<int> code;  // the system's code for that call, when it gave one
  std::string detail;       // kInternal: the exception's own text
};

// The failure the exception being handled stands for; call inside a catch.
Failure CurrentFailure();

// The failure a FileError stands for.
Failure FailureOf(const platform::FileError& error);

// Why a file could not be put in place, told as the person can act on it:
// something that is no file, else a lack of rights (read-only, an owner or
// access list that cannot be kept, a folder that takes no new file).
Failure RefusalFailure(platform::Refusal refusal);

// Its line, on a console only: the cause and what to do about it.
void SayCause(const Failure& failure);
