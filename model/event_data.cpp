#include "model/event_data.h"

#include "storage/coding.h"
#include "storage/loaded_version.h"

namespace {

// The count of intList or intMap: 32 bits in every version, taken as signed,
// so zero or less reads nothing. (A store's counts are another thing: see
// variable_data.cpp.) The payload must hold every claimed value before storage
// is made, so a damaged count cannot claim gigabytes.
int32_t ReadSignedCount(ByteReader& reader, uint64_t bytesPerEntry) {
  const int32_t count = static_cast<int32_t>(reader.ReadU32());
  if (count > 0) reader.Expect(static_cast<uint64_t>(count) * bytesPerEntry);
  return count;
}

std::vector<uint32_t> ReadIntList(ByteReader& reader) {
  const int32_t count = ReadSignedCount(reader, 4);
  if (count <= 0) return {};
  const uint8_t* in = reader.ReadBytes(static_cast<size_t>(count) * 4).data();
  std::vector<uint32_t> list(static_cast<size_t>(count));
  for (size_t i = 0; i < list.size(); ++i) list[i] = DecodeFixed32(in + 4 * i);
  return list;
}

// A key that comes again replaces the value stored under it.
std::map<int32_t, uint32_t> ReadIntMap(ByteReader& reader) {
  const int32_t count = ReadSignedCount(reader, 8);
  std::map<int32_t, uint32_t> map;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t key = static_cast<int32_t>(reader.ReadU32());
    map[key] = reader.ReadU32();
  }
  return map;
}

}  // namespace

void ReadEventData(ByteReader& reader, EventData& record) {
  const uint32_t v = LoadedVersion;
  record.int1 = reader.ReadU32();
  record.int2 = reader.ReadU32();
  record.int3 = reader.ReadU32();
  record.float1 = reader.ReadF32();
  record.int4 = reader.ReadU32();
  record.int5 = reader.ReadU32();
  record.pair1 = reader.ReadValue64();
  if (v <= 24) reader.Skip(8);  // an 8-byte value no longer kept
  record.pair2 = reader.ReadValue64();
  // The file holds pair4 before pair3, unlike the declaration order; the
  // encoder keeps the file's order.
  record.pair4 = reader.ReadValue64();
  if (v <= 21) reader.Skip(8);  // an 8-byte value no longer kept
  record.pair3 = reader.ReadValue64();
  record.pair5 = reader.ReadValue64();
  record.int6 = reader.ReadU32();
  record.intArray = {};
  if (v >= 37) {
    for (uint32_t& value : record.intArray) value = reader.ReadU32();
  } else if (v >= 24) {
    record.intArray[0] = reader.ReadU32();
  }
  record.int7 = reader.ReadU32();
  record.int8 = reader.ReadU32();
  record.int9 = reader.ReadU32();
  record.int10 = reader.ReadU32();
  record.flag1 = reader.ReadU8();
  record.flag2 = reader.ReadU8();
  record.flag3 = reader.ReadU8();
  record.flag4 = reader.ReadU8();
  record.flag5 = reader.ReadU8();
  const uint8_t fromInt2 = record.int2 == 1 ? 1 : 0;
  record.flag6 = v >= 3 ? reader.ReadU8() : 1;
  record.flag7 = v >= 10 ? reader.ReadU8() : fromInt2;
  record.flag8 = v >= 22 ? reader.ReadU8() : fromInt2;
  if (v >= 21 && v <= 25) reader.Skip(1);  // a byte no longer kept
  record.flag9 = v >= 21 ? reader.ReadU8() : 1;
  record.hasChara = reader.ReadU8();
  record.chara.reset();
  if (record.hasChara != 0) {
    record.chara.reset(new CharaData());
    ReadCharaData(reader, *record.chara);
  }
  record.intList = ReadIntList(reader);
  if (v <= 34) reader.Skip(6 * 4);  // six 32-bit values no longer kept
  record.intMap = v >= 12 ? ReadIntMap(reader) : std::map<int32_t, uint32_t>();
}

void WriteEventData(ByteWriter& writer, const EventData& record) {
  writer.WriteU32(record.int1);
  writer.WriteU32(record.int2);
  writer.WriteU32(record.int3);
  writer.WriteF32(record.float1);
  writer.WriteU32(record.int4);
  writer.WriteU32(record.int5);
  writer.WriteValue64(record.pair1);
  writer.WriteValue64(record.pair2);
  writer.WriteValue64(record.pair4);  // before pair3, as in every version read
  writer.WriteValue64(record.pair3);
  writer.WriteValue64(record.pair5);
  writer.WriteU32(record.int6);
  for (uint32_t value : record.intArray) writer.WriteU32(value);
  writer.WriteU32(record.int7);
  writer.WriteU32(record.int8);
  writer.WriteU32(record.int9);
  writer.WriteU32(record.int10);
  writer.WriteU8(record.flag1);
  writer.WriteU8(record.flag2);
  writer.WriteU8(record.flag3);
  writer.WriteU8(record.flag4);
  writer.WriteU8(record.flag5);
  writer.WriteU8(record.flag6);
  writer.WriteU8(record.flag7);
  writer.WriteU8(record.flag8);
  writer.WriteU8(record.flag9);
  writer.WriteU8(record.hasChara);
  if (record.hasChara != 0) WriteCharaData(writer, *record.chara);
  writer.WriteU32(static_cast<uint32_t>(record.intList.size()));
  writer.WriteU32s(record.intList);
  writer.WriteU32(static_cast<uint32_t>(record.intMap.size()));
  for (const auto& [key, value] : record.intMap) {
    writer.WriteU32(static_cast<uint32_t>(key));
    writer.WriteU32(value);
  }
}
