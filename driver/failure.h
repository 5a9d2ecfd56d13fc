#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Why a step of a run failed, as the person running the tool is told it and
// the run's record keeps it.
struct Failure {
  enum class Kind {
    kDamaged,  // the save's own bytes (a decode error, an impossible length)
    kDiskFull,
    kInUse,  // another program holds the file
    kNoPermission,
    kNotRegularFile,  // a folder, FIFO, socket or device named like a save
    kOutOfMemory,
    kSystem,  // another system failure: its call and code
    kOther,
  };
  Kind kind = Kind::kOther;
  std::optional<uint64_t> offset;   // kDamaged: where in the payload decoding failed
  std::optional<uint32_t> classId;  // kDamaged: a ClassID that names no class
  std::string call;                 // a system call's name, when one failed
  std::string path;
  int code = 0;  // the system's code for that call
};

// The failure the exception being handled stands for; call inside a catch.
Failure CurrentFailure();

// Its line, on a console only: the cause and what to do about it. Nothing for a
// failure the tool knows nothing more of.
void SayCause(const Failure& failure);
