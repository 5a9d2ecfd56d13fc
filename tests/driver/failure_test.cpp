/*
 * Throws one exception per cause, some by real calls and some by hand, and checks the Failure that
 * CurrentFailure makes of it. RecordCause then turns that Failure into the fields compared with
 * the table. System codes and call names come from per-platform constants, so one table serves
 * both systems.
 */
#include "driver/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/record_file.h"
#include "legacy/kvx_class.h"
#include "model/save_state.h"
#include "platform/platform.h"
#include "storage/container.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// Runs fail and returns what CurrentFailure makes of the exception. CurrentFailure takes no
// argument, so it is called inside the handler, while the exception is still the current one.
Failure FailureFrom(const std::function<void()>& fail) {
  try {
    fail();
  } catch (...) {
    return CurrentFailure();
  }
  // ADD_FAILURE does not stop the test; the default Failure returned lets the remaining cases run.
  ADD_FAILURE() << "nothing thrown";
  return {};
}

#ifdef _WIN32
constexpr int kNotFound = ERROR_FILE_NOT_FOUND;
constexpr int kDiskFull = ERROR_DISK_FULL;
constexpr int kInUse = ERROR_SHARING_VIOLATION;
constexpr int kDenied = ERROR_ACCESS_DENIED;
constexpr const char* kOpen = "CreateFileW";
constexpr const char* kFoundNotRegular = "CreateFileW";
#else
constexpr int kNotFound = ENOENT;
constexpr int kDiskFull = ENOSPC;
constexpr int kInUse = EBUSY;
constexpr int kDenied = EACCES;
constexpr const char* kOpen = "open";
// A folder can be opened for reading here, so it is found out one call later than a missing file
// is.
constexpr const char* kFoundNotRegular = "fstat";
#endif

std::string CodeField(int code) { return "code " + std::to_string(code); }

// What each exception a run can meet is told as, in its record: only a
// decoder's error says damaged, only a system call's failure has a call, and
// only the system's own code is given.
TEST(Failure, EachCauseAndItsRecordFields) {
  TempFolder temp;
  const std::string missing = temp / "missing.sav";
  const std::string folder = temp.path.string();
  using Kind = Failure::Kind;
  const struct {
    const char* label;
    // The lambdas that capture hold missing and folder by reference, so both strings have to
    // outlive the table.
    std::function<void()> fail;
    Kind kind;
    // The whole list in order: a field too many fails the case as surely as a wrong one.
    std::vector<std::string> record;
  } cases[] = {
      {"a missing file read",
       [&] { platform::ReadWholeFile(missing); },
       Kind::kSystem,
       {"system error", kOpen, CodeField(kNotFound), missing}},
      {"a folder read as a file",
       [&] { platform::ReadWholeFile(folder); },
       Kind::kNotRegularFile,
       {"not a regular file", kFoundNotRegular, folder}},
      {"disk full",
       [&] { throw platform::FileError("write", missing, kDiskFull); },
       Kind::kDiskFull,
       {"disk full", "write", CodeField(kDiskFull), missing}},
      {"in use",
       [&] { throw platform::FileError(kOpen, missing, kInUse); },
       Kind::kInUse,
       {"in use", kOpen, CodeField(kInUse), missing}},
      {"access denied",
       [&] { throw platform::FileError(kOpen, missing, kDenied); },
       Kind::kNoPermission,
       {"no permission", kOpen, CodeField(kDenied), missing}},
      {"a payload cut short",
       [] {
         // Magic 5 and version 41, low byte first, and no body: the first read past the 6-byte
         // head fails at offset 6.
         ByteReader payload(std::vector<uint8_t>{5, 0, 41, 0, 0, 0});
         DecodeSave(payload);
       },
       Kind::kDamaged,
       {"decode error at payload offset 6"}},
      {"a body length no stream gives",
       [] {
         // The declared length is 0xFFFFFFFF, with two bytes of stream behind it. The offset is 6
         // although the file's head is 10 bytes long, because ImpossibleBodyLength counts in the
         // payload, which has no length field.
         PayloadFromFile({5, 0, 41, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C});
       },
       Kind::kDamaged,
       {"decode error at payload offset 6"}},
      {"a ClassID no class has",
       [] { throw InvalidClassId(200, 17); },
       Kind::kDamaged,
       {"decode error at payload offset 17"}},
      {"a length error",
       [] { throw std::length_error("body too long for its length field"); },
       Kind::kInternal,
       {"internal error", "body too long for its length field"}},
      {"a logic error",
       [] { throw std::logic_error("no file replacement begun"); },
       Kind::kInternal,
       {"internal error", "no file replacement begun"}},
      {"out of memory", [] { throw std::bad_alloc(); }, Kind::kOutOfMemory, {"out of memory"}},
      {"no standard exception",
       [] { throw 7; },
       Kind::kInternal,
       {"internal error", "an exception of no standard type"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Failure failure = FailureFrom(c.fail);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(RecordCause(failure), c.record);
  }
  // The ClassID is no part of the record fields, where only the offset 17 appears, so it is
  // checked on the Failure itself.
  EXPECT_EQ(FailureFrom([] { throw InvalidClassId(200, 17); }).classId, 200u);
}

}  // namespace
