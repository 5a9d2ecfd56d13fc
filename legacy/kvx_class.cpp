/*
 * Decodes one descriptor from the legacy object list: a ClassID byte, a version-dependent extra
 * value, then the body that the ClassID selects. ReadClassObject reads the shared head and sets it
 * on the object at the end, while ReadWindowClass reads the body of ClassID 1. LoadedVersion must
 * already be set, as it decides the head's layout.
 */
#include "legacy/kvx_class.h"

#include <string>
#include <utility>

#include "storage/loaded_version.h"

namespace {

// A task whose int4 is this or more gets kFallbackAssignedValue.
constexpr int32_t kAssignedValueBound = 60000;
constexpr int32_t kFallbackAssignedValue = 88;

boost::shared_ptr<CKVXClass> ReadWindowClass(ByteReader& reader) {
  using Descriptor = CKVXClassTemplate<CTaskKVXWindow>;
  boost::shared_ptr<Descriptor> descriptor(new Descriptor);
  const uint32_t id = reader.ReadU32();
  // The first number is either the marker, with the object id behind it, or the object id itself,
  // with the task behind it.
  if (id == Descriptor::kNoTask) {
    descriptor->objectId = reader.ReadU32();
    return descriptor;
  }
  descriptor->objectId = id;
  boost::shared_ptr<CTaskKVXWindow> task(new CTaskKVXWindow);
  task->Read(reader);
  // With id 70, an int4 of 59999 gives 70 and one of 60000 gives 88.
  task->assignedValue =
      task->int4 < kAssignedValueBound ? static_cast<int32_t>(id) : kFallbackAssignedValue;
  descriptor->task = std::move(task);
  return descriptor;
}

}  // namespace

void CKVXClass::Write(ByteWriter& writer) const {
  writer.WriteU8(static_cast<uint8_t>(classId));
  writer.WriteU32(extra);
}

boost::shared_ptr<CKVXClass> ReadClassObject(ByteReader& reader) {
  const size_t offset = reader.Position();
  const uint32_t v = LoadedVersion;
  // In version 31 a stored 2 means ClassID 1, and a stored 0 wraps to 255 and is thrown as
  // invalid.
  uint8_t classId = reader.ReadU8();
  // Version 31 stored every ClassID one higher.
  if (v == 31u) classId = static_cast<uint8_t>(classId - 1);
  const uint32_t extra = v >= 33u ? reader.ReadU32() : 0;

  boost::shared_ptr<CKVXClass> object;
  switch (classId) {
    case 0:
      object = boost::shared_ptr<CKVXClass>(new CKVXClassNull);
      break;
    case 1:
      object = ReadWindowClass(reader);
      break;
    default:
      throw InvalidClassId(classId, offset);
  }
  object->classId = classId;
  object->extra = extra;
  return object;
}
