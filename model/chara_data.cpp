/*
 * Converts character records between the layout of the loaded version and the one layout that is
 * written. ReadCharaData walks the stream in file order and supplies a default for each field the
 * version lacks, so the record is complete whatever its age. WriteCharaData then writes all fields
 * without conditions. The two must list the fields in the same order, and a field added to one
 * needs its place in the other.
 */
#include "model/chara_data.h"

#include <cmath>
#include <limits>

#include "storage/loaded_version.h"

namespace {

// Truncates toward zero. A plain cast is undefined for NaN and for values
// outside the int32 range, which damaged files can hold: NaN gives 0, the
// rest saturates.
int32_t FloatToInt32(float value) {
  if (std::isnan(value)) return 0;
  // The largest int32, 2147483647, has no exact float and would round up to 2147483648, so the
  // test uses that value with >=. An input of 1e10 gives 2147483647, and -2.7 gives -2.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Both forms take four bytes, so a wrong version test would not shift the reader but give a wrong
// number: the float 1.0 read as an integer is 1065353216.
int32_t ReadOldInt(ByteReader& reader, uint32_t version) {
  if (version <= 12) return FloatToInt32(reader.ReadF32());
  return static_cast<int32_t>(reader.ReadU32());
}

}  // namespace

void ReadCharaData(ByteReader& reader, CharaData& record) {
  const uint32_t v = LoadedVersion;
  record.float1 = reader.ReadF32();
  // Newer files leave int1 as it was, which is why the record passed in must be new.
  if (v <= 36) record.int1 = reader.ReadU32();
  record.float2 = reader.ReadF32();
  // int6 was added in version 23 but stands before the version 8 fields, so it has to be read
  // here.
  record.int6 = v >= 23 ? reader.ReadU32() : 0;
  record.int2 = v >= 8 ? reader.ReadU32() : 0;
  record.int3 = v >= 8 ? reader.ReadU32() : 0;
  record.float3 = v >= 8 ? reader.ReadF32() : 0.0f;
  record.int4 = v >= 8 ? reader.ReadU32() : 0;
  record.byte1 = v >= 8 ? reader.ReadU8() : 0;
  record.int5 = v >= 8 ? reader.ReadU32() : 0;
  // The version 6 fields follow those of version 8: a version 7 file skips the group above and
  // starts here.
  record.int7 = v >= 6 ? reader.ReadU32() : 0;
  record.float4 = v >= 6 ? reader.ReadF32() : 0.0f;
  record.float5 = v >= 6 ? reader.ReadF32() : 0.0f;
  record.int8 = v >= 6 ? reader.ReadU32() : 0;
  record.int9 = v >= 6 ? reader.ReadU32() : 0;
  record.int10 = v >= 6 ? reader.ReadU32() : 0;
  record.int11 = v >= 6 ? reader.ReadU32() : 0;
  record.int12 = v >= 6 ? reader.ReadU32() : 0;
  record.byte2 = v >= 6 ? reader.ReadU8() : 0;
  // Out-of-range values become 0 rather than 3: a stored 7 gives 0, and 0 is then written back.
  if (record.int7 >= 4) record.int7 = 0;
  // Files before version 4 get 16 and, for int14, 1, not the zeros a new CharaData holds.
  record.float6 = v >= 4 ? reader.ReadF32() : 16.0f;
  record.int13 = v >= 4 ? reader.ReadU32() : 0;
  record.int14 = v >= 4 ? reader.ReadU32() : 1;
  record.int15 = reader.ReadU32();
  record.byte3 = reader.ReadU8();
  record.block1 = reader.ReadBlock16();
  record.pair1 = reader.ReadValue64();
  record.int16 = reader.ReadU32();
  record.byte4 = reader.ReadU8();
  record.byte5 = reader.ReadU8();
  record.int17 = ReadOldInt(reader, v);
  record.int18 = ReadOldInt(reader, v);
  record.int19 = ReadOldInt(reader, v);
  record.int20 = reader.ReadU32();
  record.int21 = reader.ReadU32();
  record.block2 = reader.ReadBlock16();
  record.pair2 = reader.ReadValue64();
  record.int22 = reader.ReadU32();
  record.int23 = reader.ReadU32();
  record.stringValue = reader.ReadString();
  record.int24 = reader.ReadU32();
  record.int25 = v >= 40 ? reader.ReadU32() : 0;
}

// int1 is left out because the reader expects it only up to version 36.
void WriteCharaData(ByteWriter& writer, const CharaData& record) {
  writer.WriteF32(record.float1);
  writer.WriteF32(record.float2);
  writer.WriteU32(record.int6);
  writer.WriteU32(record.int2);
  writer.WriteU32(record.int3);
  writer.WriteF32(record.float3);
  writer.WriteU32(record.int4);
  writer.WriteU8(record.byte1);
  writer.WriteU32(record.int5);
  writer.WriteU32(record.int7);
  writer.WriteF32(record.float4);
  writer.WriteF32(record.float5);
  writer.WriteU32(record.int8);
  writer.WriteU32(record.int9);
  writer.WriteU32(record.int10);
  writer.WriteU32(record.int11);
  writer.WriteU32(record.int12);
  writer.WriteU8(record.byte2);
  writer.WriteF32(record.float6);
  writer.WriteU32(record.int13);
  writer.WriteU32(record.int14);
  writer.WriteU32(record.int15);
  writer.WriteU8(record.byte3);
  writer.WriteBlock16(record.block1);
  writer.WriteValue64(record.pair1);
  writer.WriteU32(record.int16);
  writer.WriteU8(record.byte4);
  writer.WriteU8(record.byte5);
  // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and reads back as -1.
  writer.WriteU32(static_cast<uint32_t>(record.int17));
  writer.WriteU32(static_cast<uint32_t>(record.int18));
  writer.WriteU32(static_cast<uint32_t>(record.int19));
  writer.WriteU32(record.int20);
  writer.WriteU32(record.int21);
  writer.WriteBlock16(record.block2);
  writer.WriteValue64(record.pair2);
  writer.WriteU32(record.int22);
  writer.WriteU32(record.int23);
  writer.WriteString(record.stringValue);
  writer.WriteU32(record.int24);
  writer.WriteU32(record.int25);
}
