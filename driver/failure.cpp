#include "driver/failure.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "driver/line.h"
#include "platform/messages.h"
#include "platform/platform.h"
#include "storage/container.h"
#include "storage/values.h"

namespace {

Failure::Kind KindOf(platform::Cause cause) {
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
    failure.kind = KindOf(error.cause());
    failure.call = error.call();
    failure.path = error.path();
    failure.code = error.code().value();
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

void PrintFailure(const Failure& failure) {
  const messages::Text* text = nullptr;
  switch (failure.kind) {
    case Failure::Kind::kDamaged:
      text = &messages::kCauseDamaged;
      break;
    case Failure::Kind::kDiskFull:
      text = &messages::kCauseDiskFull;
      break;
    case Failure::Kind::kInUse:
      text = &messages::kCauseInUse;
      break;
    case Failure::Kind::kNoPermission:
      text = &messages::kCauseNoPermission;
      break;
    case Failure::Kind::kNotRegularFile:
      text = &messages::kCauseNotRegularFile;
      break;
    case Failure::Kind::kOutOfMemory:
      text = &messages::kCauseOutOfMemory;
      break;
    case Failure::Kind::kSystem: {
      Line line;
      line << messages::kCauseSystemBefore;
      line.Ascii(failure.call) << messages::kCauseSystemMiddle;
      line.Ascii(std::to_string(failure.code)) << messages::kCauseSystemAfter;
      platform::WriteStatusLine(line.Text());
      return;
    }
    case Failure::Kind::kOther:
      return;
  }
  platform::WriteStatusLine(*text);
}
