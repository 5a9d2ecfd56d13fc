/*
 * Builds sample records, lays them out as a given format version stores them, and states what a
 * decoder should make of them. A test passes a sample to CharaBytes or EventBytes, decodes the
 * bytes with DecodeChara or DecodeEvent, and compares the result with CharaAsDecoded or
 * EventAsDecoded. The version limits in the layout writers and in the expectations must agree: a
 * member skipped by a writer needs its default set in the matching expectation. The decode helpers
 * set the global LoadedVersion, which keeps that value after they return.
 */
#include "tests/model/record_layouts.h"

#include <gtest/gtest.h>

#include "storage/loaded_version.h"

namespace {

// Stands in for values that old versions store and the decoder drops.
constexpr uint32_t kDropped = 0xD0D0D0D0;

}  // namespace

namespace test_records {

CharaData SampleChara(const std::string& text) {
  CharaData c;
  c.float1 = 1.25f;
  c.int1 = 0x0A000001;
  c.float2 = 2.25f;
  c.int2 = 0x0A000002;
  c.int3 = 0x0A000003;
  c.float3 = 3.25f;
  c.int4 = 0x0A000004;
  c.byte1 = 0xB1;
  c.int5 = 0x0A000005;
  c.int6 = 0x0A000006;
  // The largest value the decoder keeps; from 4 on it would read back as 0 and no longer match the
  // expectation.
  c.int7 = 3;
  c.float4 = 4.25f;
  c.float5 = 5.25f;
  c.int8 = 0x0A000008;
  c.int9 = 0x0A000009;
  c.int10 = 0x0A000010;
  c.int11 = 0x0A000011;
  c.int12 = 0x0A000012;
  c.byte2 = 0xB2;
  c.float6 = 6.25f;
  c.int13 = 0x0A000013;
  c.int14 = 0x0A000014;
  c.int15 = 0x0A000015;
  c.byte3 = 0xB3;
  c.block1 = {0xC1000001, 0xC1000002, 0xC1000003, 0xC1000004};
  c.pair1 = {0xF1000001, 0xF1000002};
  c.int16 = 0x0A000016;
  c.byte4 = 0xB4;
  c.byte5 = 0xB5;
  c.int17 = -17;
  c.int18 = 18;
  c.int19 = -19;
  c.int20 = 0x0A000020;
  c.int21 = 0x0A000021;
  c.block2 = {0xC2000001, 0xC2000002, 0xC2000003, 0xC2000004};
  c.pair2 = {0xF2000001, 0xF2000002};
  c.int22 = 0x0A000022;
  c.int23 = 0x0A000023;
  c.stringValue = text;
  c.int24 = 0x0A000024;
  c.int25 = 0x0A000025;
  return c;
}

// The record comes by value, so the caller's sample stays as it was. Most missing members become
// zero, but before version 4 float6 becomes 16 and int14 becomes 1.
CharaData CharaAsDecoded(uint32_t v, CharaData c) {
  if (v >= 37) c.int1 = 0;
  if (v < 23) c.int6 = 0;
  if (v < 8) {
    c.int2 = c.int3 = c.int4 = c.int5 = 0;
    c.float3 = 0.0f;
    c.byte1 = 0;
  }
  if (v < 6) {
    c.int7 = c.int8 = c.int9 = c.int10 = c.int11 = c.int12 = 0;
    c.float4 = c.float5 = 0.0f;
    c.byte2 = 0;
  }
  if (v < 4) {
    c.float6 = 16.0f;
    c.int13 = 0;
    c.int14 = 1;
  }
  if (v < 40) c.int25 = 0;
  return c;
}

std::vector<uint8_t> CharaBytes(uint32_t v, const CharaData& c,
                                std::optional<std::array<float, 3>> oldFloats) {
  ByteWriter w;
  w.WriteF32(c.float1);
  // The version 41 layout has no int1, so comparing two records by those bytes says nothing about
  // it.
  if (v <= 36) w.WriteU32(c.int1);
  w.WriteF32(c.float2);
  // int6 sits ahead of int2 in the file, so the order here follows the layout and not the member
  // numbers.
  if (v >= 23) w.WriteU32(c.int6);
  if (v >= 8) {
    w.WriteU32(c.int2);
    w.WriteU32(c.int3);
    w.WriteF32(c.float3);
    w.WriteU32(c.int4);
    w.WriteU8(c.byte1);
    w.WriteU32(c.int5);
  }
  if (v >= 6) {
    w.WriteU32(c.int7);
    w.WriteF32(c.float4);
    w.WriteF32(c.float5);
    for (uint32_t x : {c.int8, c.int9, c.int10, c.int11, c.int12}) w.WriteU32(x);
    w.WriteU8(c.byte2);
  }
  if (v >= 4) {
    w.WriteF32(c.float6);
    w.WriteU32(c.int13);
    w.WriteU32(c.int14);
  }
  w.WriteU32(c.int15);
  w.WriteU8(c.byte3);
  w.WriteBlock16(c.block1);
  w.WriteValue64(c.pair1);
  w.WriteU32(c.int16);
  w.WriteU8(c.byte4);
  w.WriteU8(c.byte5);
  const int32_t ints[] = {c.int17, c.int18, c.int19};
  for (int i = 0; i < 3; ++i) {
    // The limit is version 12: up to it each of the three is a float, from 13 on an integer. Both
    // take four bytes, so the record size does not show the difference. oldFloats has no effect
    // from 13 on.
    if (v > 12) {
      w.WriteU32(static_cast<uint32_t>(ints[i]));
    } else {
      w.WriteF32(oldFloats ? (*oldFloats)[i] : static_cast<float>(ints[i]));
    }
  }
  w.WriteU32(c.int20);
  w.WriteU32(c.int21);
  w.WriteBlock16(c.block2);
  w.WriteValue64(c.pair2);
  w.WriteU32(c.int22);
  w.WriteU32(c.int23);
  w.WriteString(c.stringValue);
  w.WriteU32(c.int24);
  if (v >= 40) w.WriteU32(c.int25);
  return w.Take();
}

EventData SampleEvent() {
  EventData e;
  e.int1 = 0xE0000001;
  // With int2 at 1 the derived flag7 and flag8 are 1, which differs from the stored 0x77 and 0x78,
  // so a mix-up of the two sources shows.
  e.int2 = 1;
  e.int3 = 0xE0000003;
  e.float1 = 1.5f;
  e.int4 = 0xE0000004;
  e.int5 = 0xE0000005;
  e.pair1 = {0xF1000001, 0xF1000002};
  e.pair2 = {0xF2000001, 0xF2000002};
  e.pair3 = {0xF3000001, 0xF3000002};
  e.pair4 = {0xF4000001, 0xF4000002};
  e.pair5 = {0xF5000001, 0xF5000002};
  e.int6 = 0xE0000006;
  e.intArray = {0xA1, 0xA2, 0xA3, 0xA4};
  e.int7 = 0xE0000007;
  e.int8 = 0xE0000008;
  e.int9 = 0xE0000009;
  e.int10 = 0xE0000010;
  e.flag1 = 0x71;
  e.flag2 = 0x72;
  e.flag3 = 0x73;
  e.flag4 = 0x74;
  e.flag5 = 0x75;
  e.flag6 = 0x76;
  e.flag7 = 0x77;
  e.flag8 = 0x78;
  e.flag9 = 0x79;
  e.intList = {7, 0xFFFFFFFF};
  // The negative key shows whether keys keep their sign; -3 is stored as 0xFFFFFFFD.
  e.intMap = {{-3, 30}, {4, 40}};
  return e;
}

EventData EventAsDecoded(uint32_t v, EventData e) {
  // Versions 24 to 36 store only the first element, and earlier ones none.
  if (v < 37) e.intArray = {v >= 24 ? e.intArray[0] : 0, 0, 0, 0};
  if (v < 3) e.flag6 = 1;
  // These two read int2 as stored, so they rely on int2 being the same in every version.
  if (v < 10) e.flag7 = e.int2 == 1 ? 1 : 0;
  if (v < 22) e.flag8 = e.int2 == 1 ? 1 : 0;
  if (v < 21) e.flag9 = 1;
  if (v < 12) e.intMap.clear();
  // The new record is built from the old one before reset lets the old one go.
  if (e.chara) e.chara.reset(new CharaData(CharaAsDecoded(v, *e.chara)));
  return e;
}

void WriteEventHead(ByteWriter& w, uint32_t v, const EventData& e) {
  w.WriteU32(e.int1);
  w.WriteU32(e.int2);
  w.WriteU32(e.int3);
  w.WriteF32(e.float1);
  w.WriteU32(e.int4);
  w.WriteU32(e.int5);
  w.WriteValue64(e.pair1);
  // Dropped pairs hold a marker that no sample member uses, so a decoder that keeps one or skips
  // the wrong place gives a visible mismatch.
  if (v <= 24) w.WriteValue64({kDropped, kDropped});
  w.WriteValue64(e.pair2);
  // pair4 comes before pair3 in the file.
  w.WriteValue64(e.pair4);
  if (v <= 21) w.WriteValue64({kDropped, kDropped});
  w.WriteValue64(e.pair3);
  w.WriteValue64(e.pair5);
  w.WriteU32(e.int6);
  if (v >= 37) {
    for (uint32_t x : e.intArray) w.WriteU32(x);
  } else if (v >= 24) {
    w.WriteU32(e.intArray[0]);
  }
  for (uint32_t x : {e.int7, e.int8, e.int9, e.int10}) w.WriteU32(x);
  for (uint8_t x : {e.flag1, e.flag2, e.flag3, e.flag4, e.flag5}) w.WriteU8(x);
  if (v >= 3) w.WriteU8(e.flag6);
  if (v >= 10) w.WriteU8(e.flag7);
  if (v >= 22) w.WriteU8(e.flag8);
  // A byte that only versions 21 to 25 hold, between flag8 and flag9; in version 21, which has no
  // flag8, it follows flag7.
  if (v >= 21 && v <= 25) w.WriteU8(0xD0);
  if (v >= 21) w.WriteU8(e.flag9);
  w.WriteU8(e.hasChara);
  // A nonzero hasChara requires chara to be set, as it is dereferenced here. The character record
  // uses the layout of the same version.
  if (e.hasChara != 0) {
    std::vector<uint8_t> chara = CharaBytes(v, *e.chara);
    for (uint8_t b : chara) w.WriteU8(b);
  }
}

std::vector<uint8_t> EventBytes(uint32_t v, const EventData& e) {
  ByteWriter w;
  WriteEventHead(w, v, e);
  w.WriteU32(static_cast<uint32_t>(e.intList.size()));
  for (uint32_t x : e.intList) w.WriteU32(x);
  // Six dropped words stand between the list and the map. Versions 12 to 34 have both, so the
  // decoder must skip 24 bytes to find the map count.
  if (v <= 34) {
    for (int i = 0; i < 6; ++i) w.WriteU32(kDropped);
  }
  if (v >= 12) {
    w.WriteU32(static_cast<uint32_t>(e.intMap.size()));
    for (const auto& [key, value] : e.intMap) {
      w.WriteU32(static_cast<uint32_t>(key));
      w.WriteU32(value);
    }
  }
  return w.Take();
}

CharaData DecodeChara(uint32_t version, const std::vector<uint8_t>& bytes) {
  // Must be set before the read, because ReadCharaData gets no version argument.
  LoadedVersion = version;
  ByteReader reader(bytes);
  CharaData record;
  ReadCharaData(reader, record);
  // Leftover bytes mean a field was missed even if the members look right. EXPECT is used because
  // ASSERT cannot return from a function with a result.
  EXPECT_TRUE(reader.AtEnd()) << "stopped at " << reader.Position() << " of " << bytes.size();
  return record;
}

EventData DecodeEvent(uint32_t version, const std::vector<uint8_t>& bytes) {
  LoadedVersion = version;
  ByteReader reader(bytes);
  EventData record;
  ReadEventData(reader, record);
  EXPECT_TRUE(reader.AtEnd()) << "stopped at " << reader.Position() << " of " << bytes.size();
  return record;
}

// Uses the writer under test, which takes no version, unlike CharaBytes above.
std::vector<uint8_t> Written(const CharaData& record) {
  ByteWriter writer;
  WriteCharaData(writer, record);
  return writer.Take();
}

std::vector<uint8_t> Written(const EventData& record) {
  ByteWriter writer;
  WriteEventData(writer, record);
  return writer.Take();
}

}  // namespace test_records
