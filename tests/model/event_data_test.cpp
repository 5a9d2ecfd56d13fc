/*
 * Checks event records across format versions 0 to 41: their layout, the defaults for members a
 * version lacks, the list and map behind the head, and the optional character record. Whole
 * records go through EventBytes and DecodeEvent and are compared as version 41 bytes. Tests of odd
 * counts build the head with Head and append raw words with Append, because EventBytes can write
 * only counts that match its containers. Tests that call ReadEventData directly must set
 * LoadedVersion first, since the reader takes its version from there.
 */
#include "model/event_data.h"

#include <gtest/gtest.h>

#include "storage/loaded_version.h"
#include "tests/model/record_layouts.h"

namespace {

using namespace test_records;

// Encoded size without a character record, with an empty list and map.
size_t EmptySize(uint32_t v) {
  // Sizes shrink as well as grow, since later versions drop old values. Version 22 stores one more
  // flag but loses an 8-byte pair, so 142 becomes 135; version 35 loses six words, so 130 becomes
  // 106.
  if (v <= 2) return 134;
  if (v <= 9) return 135;
  if (v <= 11) return 136;
  if (v <= 20) return 140;
  if (v == 21) return 142;
  if (v <= 23) return 135;
  if (v == 24) return 139;
  if (v == 25) return 131;
  if (v <= 34) return 130;
  if (v <= 36) return 106;
  return 118;
}

void Append(std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> words) {
  ByteWriter w;
  for (uint32_t word : words) w.WriteU32(word);
  bytes.insert(bytes.end(), w.bytes().begin(), w.bytes().end());
}

// The result ends behind hasChara, so the next word appended to it is the list count.
std::vector<uint8_t> Head(const EventData& record) {
  ByteWriter w;
  WriteEventHead(w, 41, record);
  return w.Take();
}

TEST(EventData, EveryVersionDecodesItsLayoutAndWritesVersion41) {
  for (uint32_t v = 0; v <= 41; ++v) {
    SCOPED_TRACE(testing::Message() << "version " << v);
    EventData empty = SampleEvent();
    empty.intList.clear();
    empty.intMap.clear();
    EXPECT_EQ(EventBytes(v, empty).size(), EmptySize(v));

    const std::vector<uint8_t> bytes = EventBytes(v, SampleEvent());
    // Two list values add 8 bytes and two map pairs add 16, but the map exists only from version
    // 12: version 11 gives 136 + 8 = 144 and version 12 gives 140 + 24 = 164.
    ASSERT_EQ(bytes.size(), EmptySize(v) + 2 * 4 + (v >= 12 ? 2 * 8 : 0));
    const EventData decoded = DecodeEvent(v, bytes);
    const EventData expected = EventAsDecoded(v, SampleEvent());
    // The layout writer covers every member, so equal bytes mean equal members.
    EXPECT_EQ(EventBytes(41, decoded), EventBytes(41, expected));
    EXPECT_EQ(decoded.chara, nullptr);
    EXPECT_EQ(Written(decoded), EventBytes(41, expected));
    if (v == 41) {
      EXPECT_EQ(Written(decoded), bytes);
    }
  }
}

// Version 9 stores neither flag, versions 10 to 21 store flag7 alone, and version 22 stores both.
// A missing flag is 1 only when the whole of int2 equals 1, so 0x101 gives 0 although its low byte
// is 1.
TEST(EventData, MissingFlag7AndFlag8FollowInt2) {
  const struct {
    uint32_t version;
    uint32_t int2;
    uint8_t flag7;
    uint8_t flag8;
  } cases[] = {
      // 0x77 and 0x78 are the sample's own flag7 and flag8, read where stored.
      {0, 1, 1, 1},     {9, 1, 1, 1},        {9, 0, 0, 0},        {9, 2, 0, 0},
      {9, 0x101, 0, 0}, {10, 1, 0x77, 1},    {10, 2, 0x77, 0},    {21, 1, 0x77, 1},
      {21, 0, 0x77, 0}, {22, 2, 0x77, 0x78}, {22, 0, 0x77, 0x78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", int2 " << c.int2);
    EventData sample = SampleEvent();
    sample.int2 = c.int2;
    const EventData decoded = DecodeEvent(c.version, EventBytes(c.version, sample));
    EXPECT_EQ(decoded.flag7, c.flag7);
    EXPECT_EQ(decoded.flag8, c.flag8);
  }
}

TEST(EventData, RepeatedMapKeysCollapseInSignedOrder) {
  EventData sample = SampleEvent();
  sample.intList.clear();
  std::vector<uint8_t> bytes = Head(sample);
  // An empty list, then three pairs: 5 to 1, -1 to 2, 5 to 3. The later value for key 5 wins, and
  // -1 sorts first because keys are signed; as unsigned it would come last. The count written back
  // is therefore 2, not 3.
  Append(bytes, {0, 3, 5, 1, static_cast<uint32_t>(-1), 2, 5, 3});

  const EventData decoded = DecodeEvent(41, bytes);
  EXPECT_EQ(decoded.intMap, (std::map<int32_t, uint32_t>{{-1, 2}, {5, 3}}));
  std::vector<uint8_t> expected = Head(sample);
  Append(expected, {0, 2, static_cast<uint32_t>(-1), 2, 5, 3});
  EXPECT_EQ(Written(decoded), expected);
}

TEST(EventData, CountsOfZeroOrLessReadNothing) {
  EventData sample = SampleEvent();
  std::vector<uint8_t> empty = Head(sample);
  Append(empty, {0, 0});
  // Counts are read as signed, so 0xFFFFFFFF is -1 and 0x80000000 is the lowest value. Both leave
  // the containers empty and are written back as 0.
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(testing::Message() << "count " << count);
    std::vector<uint8_t> bytes = Head(sample);
    Append(bytes, {count, count});
    const EventData decoded = DecodeEvent(41, bytes);
    EXPECT_TRUE(decoded.intList.empty());
    EXPECT_TRUE(decoded.intMap.empty());
    EXPECT_EQ(Written(decoded), empty);
  }
}

TEST(EventData, CountsBeyondThePayloadThrow) {
  EventData sample = SampleEvent();
  const struct {
    uint32_t listCount;
    uint32_t mapCount;
  } cases[] = {
      {3, 0},           // one value short
      {0x7FFFFFFF, 0},  // would claim 8 GiB
      {0x40000001, 0},  // four bytes when multiplied in 32 bits
      {0, 2},           // one pair short
      {0, 0x7FFFFFFF},  // would claim 16 GiB
      {0, 0x20000001},  // eight bytes when multiplied in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "counts " << c.listCount << ", " << c.mapCount);
    std::vector<uint8_t> bytes = Head(sample);
    Append(bytes, {c.listCount});
    // A nonzero list count must fail before the map count is reached, so the map count is laid out
    // only behind an empty list.
    if (c.listCount == 0) Append(bytes, {c.mapCount});
    Append(bytes, {1, 2});  // what follows: two values or one pair
    LoadedVersion = 41;
    ByteReader reader(bytes);
    EventData record;
    EXPECT_THROW(ReadEventData(reader, record), DecodeError);
    // Refused on the count itself, before any value is read or stored.
    EXPECT_EQ(reader.Position(), bytes.size() - 8);
  }
}

TEST(EventData, NonzeroHasCharaCarriesACharacterRecord) {
  const struct {
    uint32_t version;
    uint8_t hasChara;
  } cases[] = {{0, 1}, {5, 255}, {12, 1}, {36, 0x80}, {41, 1}, {41, 255}};
  // Any nonzero byte announces the record, and the byte itself survives: 255 is written back as
  // 255, not as 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", hasChara " << +c.hasChara);
    EventData sample = SampleEvent();
    sample.hasChara = c.hasChara;
    sample.chara.reset(new CharaData(SampleChara()));
    const std::vector<uint8_t> bytes = EventBytes(c.version, sample);
    const EventData decoded = DecodeEvent(c.version, bytes);
    ASSERT_NE(decoded.chara, nullptr);
    EXPECT_EQ(decoded.hasChara, c.hasChara);
    const EventData expected = EventAsDecoded(c.version, sample);
    EXPECT_EQ(EventBytes(41, decoded), EventBytes(41, expected));
    EXPECT_EQ(Written(decoded), EventBytes(41, expected));
    if (c.version == 41) {
      EXPECT_EQ(Written(decoded), bytes);
    }
  }
}

TEST(EventData, DecodingReplacesWhatTheRecordHeld) {
  EventData full = SampleEvent();
  full.hasChara = 1;
  full.chara.reset(new CharaData(SampleChara()));
  EventData bare = SampleEvent();
  bare.intList = {9};
  bare.intMap.clear();

  LoadedVersion = 41;
  ByteReader first(EventBytes(41, full));
  EventData record;
  ReadEventData(first, record);
  // Version 5 stores no character here, no map and no intArray, so whatever the first read left in
  // those members must be cleared by the second.
  LoadedVersion = 5;
  ByteReader second(EventBytes(5, bare));
  ReadEventData(second, record);
  EXPECT_TRUE(second.AtEnd());
  EXPECT_EQ(record.chara, nullptr);
  EXPECT_EQ(record.intList, std::vector<uint32_t>{9});
  EXPECT_TRUE(record.intMap.empty());
  EXPECT_EQ(record.intArray, (std::array<uint32_t, 4>{}));
}

}  // namespace
