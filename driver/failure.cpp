#include "driver/failure.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "driver/voice.h"
#include "legacy/kvx_class.h"
#include "platform/platform.h"
#include "storage/container.h"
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

Failure CurrentFailure() {
  Failure failure;
  try {
    throw;
  } catch (const platform::FileError& error) {
    failure.kind = FailureKindOf(error.cause());
    failure.call = error.call();
    failure.path = error.path();
    failure.code = error.code().value();
  } catch (const InvalidClassId& error) {
    failure.kind = Failure::Kind::kDamaged;
    failure.offset = error.offset();
    failure.classId = error.classId();
  } catch (const DecodeError& error) {
    failure.kind = Failure::Kind::kDamaged;
    failure.offset = error.offset();
  } catch (const ImpossibleBodyLength&) {
    failure.kind = Failure::Kind::kDamaged;
  } catch (const std::length_error&) {
    // A negative count, or a body too long for its length field.
    failure.kind = Failure::Kind::kDamaged;
  } catch (const std::bad_alloc&) {
    failure.kind = Failure::Kind::kOutOfMemory;
  } catch (const std::exception&) {
    failure.kind = Failure::Kind::kOther;
  }
  return failure;
}

void SayCause(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::kDamaged:
      return SayOnConsole(TextId::kCauseDamaged);
    case Failure::Kind::kDiskFull:
      return SayOnConsole(TextId::kCauseDiskFull);
    case Failure::Kind::kInUse:
      return SayOnConsole(TextId::kCauseInUse);
    case Failure::Kind::kNoPermission:
      return SayOnConsole(TextId::kCauseNoPermission);
    case Failure::Kind::kNotRegularFile:
      return SayOnConsole(TextId::kCauseNotRegularFile);
    case Failure::Kind::kOutOfMemory:
      return SayOnConsole(TextId::kCauseOutOfMemory);
    case Failure::Kind::kSystem:
      return SayOnConsole(TextId::kCauseSystem, {failure.call, std::to_string(failure.code)});
    case Failure::Kind::kOther:
      return;
  }
}
