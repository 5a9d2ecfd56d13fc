/*
 * Writes the object variables of a store and the window task one may carry. WriteLegacyObject
 * writes the class byte, then for class 1 either a marker and an id or an id and the task.
 * WriteWindowTask ends with a counted list that goes through WriteAction. All append to the same
 * writer, so an exception leaves a partial record behind.
 */
#include <stdexcept>

#include "tools/samples/encode.h"

namespace samples {

void WriteWindowTask(ByteWriter& out, const WindowTask& t, uint32_t version) {
  out.WriteU32(t.int1);
  out.WriteU8(t.byte1);
  out.WriteU8(t.byte2);
  out.WriteU32(t.int2);
  out.WriteU32(t.int3);
  out.WriteU32(static_cast<uint32_t>(t.int4));
  out.WriteU32(t.int5);
  out.WriteU32(t.int6);
  out.WriteU32(t.int7);
  if (version >= 15) out.WriteF32(t.float1);
  if (version >= 15) out.WriteF32(t.float2);
  out.WriteF32(t.float3);
  // Version 15 holds both these floats and the two added above.
  if (version < 16) {
    for (float f : t.retiredFloats) out.WriteF32(f);
  }
  out.WriteU32(t.int10);
  out.WriteU32(t.int11);
  out.WriteU32(t.int12);
  out.WriteU32(t.int13);
  out.WriteString(t.text1);
  if (version >= 29) out.WriteU32(t.retiredInt);
  if (version >= 29) out.WriteString(t.text2);
  out.WriteString(t.text3);
  out.WriteU32(t.int8);
  out.WriteU32(t.int9);
  for (uint32_t v : t.retiredInts) out.WriteU32(v);
  if (version < 29) {
    out.WriteString(t.retiredText);
    out.WriteU8(t.retiredByte);
  }
  // The count is a single byte.
  if (t.actions.size() > 255) throw std::length_error("more than 255 window actions");
  out.WriteU8(static_cast<uint8_t>(t.actions.size()));
  for (const Action& a : t.actions) WriteAction(out, a, version);
}

void WriteLegacyObject(ByteWriter& out, const LegacyObject& o, uint32_t version) {
  // Version 31 stored every ClassID one higher.
  out.WriteU8(static_cast<uint8_t>(version == 31 ? o.classId + 1 : o.classId));
  if (version >= 33) out.WriteU32(o.extra);
  // Tests the id as held, not as written: in version 31 class 1 goes out as 2 and its task still
  // follows.
  if (o.classId != 1) return;
  if (!o.task) {
    out.WriteU32(0xFFFFFFFF);
    out.WriteU32(o.objectId);
    return;
  }
  if (o.objectId == 0xFFFFFFFF)
    throw std::invalid_argument("a task's id reads as the no-task marker");
  out.WriteU32(o.objectId);
  WriteWindowTask(out, *o.task, version);
}

}  // namespace samples
