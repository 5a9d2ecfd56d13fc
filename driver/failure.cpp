/*
 * Turns exceptions and refusals into Failure values and prints the cause line for one.
 * CurrentFailure sorts the exception being handled by type and passes file errors to FailureOf,
 * which maps the platform's cause to a kind and copies the call, path and code. Refusals and cause
 * lines take their kind or text from WordsOf.
 */
#include "driver/failure.h"

#include <exception>
#include <new>

#include "driver/outcome_words.h"
#include "driver/voice.h"
#include "legacy/kvx_class.h"
#include "platform/platform.h"
#include "storage/values.h"

namespace {

Failure::Kind FailureKindOf(platform::Cause cause) {
  switch (cause) {
    case platform::Cause::kDiskFull:
      return Failure::Kind::kDiskFull;
    case platform::Cause::kInUse:
      return Failure::Kind::kInUse;
    case platform::Cause::kNoPermission:
      return Failure::Kind::kNoPermission;
    case platform::Cause::kNotRegularFile:
      return Failure::Kind::kNotRegularFile;
    case platform::Cause::kOther:
      break;
  }
  return Failure::Kind::kSystem;
}

}  // namespace

Failure FailureOf(const platform::FileError& error) {
  Failure failure;
  failure.kind = FailureKindOf(error.cause());
  failure.call = error.call();
  failure.path = error.path();
  // The code stays empty when the error has none, so a reader can tell that from a code of 0.
  if (error.HasCode()) failure.code = error.code().value();
  return failure;
}

// Only a decoder says that a save is damaged; a length error or any other
// fault is the tool's own, whatever it met.
Failure CurrentFailure() {
  Failure failure;
  try {
    // Rethrows the exception being handled; with none, this would terminate the program. Handlers
    // are tried from top to bottom, so std::exception must stay below the specific ones, or
    // std::bad_alloc would be reported as kInternal.
    throw;
  } catch (const platform::FileError& error) {
    failure = FailureOf(error);
  } catch (const InvalidClassId& error) {
    failure.kind = Failure::Kind::kDamaged;
    failure.offset = error.offset();
    failure.classId = error.classId();
  } catch (const DecodeError& error) {
    failure.kind = Failure::Kind::kDamaged;
    failure.offset = error.offset();
  } catch (const std::bad_alloc&) {
    failure.kind = Failure::Kind::kOutOfMemory;
  } catch (const std::exception& error) {
    failure.kind = Failure::Kind::kInternal;
    failure.detail = error.what();
  } catch (...) {
    failure.kind = Failure::Kind::kInternal;
    failure.detail = "an exception of no standard type";
  }
  return failure;
}

Failure RefusalFailure(platform::Refusal refusal) {
  Failure failure;
  failure.kind = WordsOf(refusal).failure;
  return failure;
}

void SayCause(const Failure& failure) {
  const TextId cause = WordsOf(failure.kind).cause;
  switch (failure.kind) {
    case Failure::Kind::kSystem:
      // A missing code is printed as 0.
      return SayOnConsole(cause, {failure.call, std::to_string(failure.code.value_or(0))});
    case Failure::Kind::kInternal:
      return SayOnConsole(cause, {failure.detail});
    default:
      return SayOnConsole(cause);
  }
}
