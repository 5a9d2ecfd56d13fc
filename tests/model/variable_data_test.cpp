/*
 * Checks how a store of integers, strings, flags and arrays of each is read from old and new
 * layouts and written back. Counts take 2 bytes up to version 40 and 4 bytes in version 41, and a
 * store read with objects has one more count at its end. The helpers set the global LoadedVersion,
 * decode a byte sequence and report what was left unread; the tests then compare the values and
 * the bytes written again, which are in the version 41 layout whatever was read. The last tests
 * cover packed flags on their own.
 */
#include "model/variable_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/byte_writer.h"
#include "storage/loaded_version.h"
#include "tests/support/bytes.h"

namespace {

// The bytes left over are kept beside the record, so that a test can tell a decoder that stops
// short or runs on from one that ends exactly at the end of the store.
struct Decoded {
  VariableData record;
  size_t left = 0;
};

Decoded Decode(uint32_t version, const Bytes& bytes, bool withObjects) {
  // The reader takes its count width from this global, so it must be set before the read. It is
  // not restored afterwards, which is why each helper that reads sets it anew.
  LoadedVersion = version;
  ByteReader reader(bytes);
  Decoded out;
  ReadVariableData(reader, out.record, withObjects);
  out.left = reader.Remaining();
  return out;
}

Bytes Written(const VariableData& record) {
  ByteWriter writer;
  WriteVariableData(writer, record);
  return writer.Take();
}

// The sequence passed as before is what the flags are read into, so a caller can start from one
// that already holds values.
std::vector<bool> FlagsRead(uint32_t version, const Bytes& bytes, std::vector<bool> before = {}) {
  LoadedVersion = version;
  ByteReader reader(bytes);
  ReadPackedFlags(reader, before);
  EXPECT_TRUE(reader.AtEnd());
  return before;
}

// Arrays are compared unpacked, by value and not by encoding. The objects are not compared; tests
// that care look at them separately.
void ExpectSameValues(const VariableData& a, const VariableData& b) {
  EXPECT_EQ(a.intVars, b.intVars);
  EXPECT_EQ(a.stringVars, b.stringVars);
  EXPECT_EQ(a.flagVars, b.flagVars);
  EXPECT_EQ(a.intArrays.Unpacked(), b.intArrays.Unpacked());
  EXPECT_EQ(a.stringArrays.Unpacked(), b.stringArrays.Unpacked());
  EXPECT_EQ(a.flagArrays.Unpacked(), b.flagArrays.Unpacked());
}

VariableData ExampleStore() {
  VariableData store;
  store.intVars = {1, 0xFFFFFFFF};
  store.stringVars = {"a"};
  store.flagVars = {true, false, true};
  return store;
}

TEST(VariableData, ExampleStoreInBothCountWidths) {
  // Two integers take 4 + 8 bytes, one string 4 + 2, three flags 4 + 1, and the three empty array
  // lists 4 each: 35. With 2-byte counts the six counts shrink by 12 bytes in all, to 23. The
  // flags true, false, true pack to 0x05.
  const Bytes v41 = {0x02, 0, 0, 0, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0x61, 0,
                     0x03, 0, 0, 0, 0x05, 0, 0, 0, 0,    0,    0,    0,    0,    0, 0, 0, 0};
  const Bytes v40 = {0x02, 0, 0x01, 0, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0,
                     0x61, 0, 0x03, 0, 0x05, 0, 0,    0,    0,    0,    0};
  ASSERT_EQ(v41.size(), 35u);
  ASSERT_EQ(v40.size(), 23u);
  EXPECT_EQ(Written(ExampleStore()), v41);

  Bytes v40WithObjects = v40;
  // An object count of zero, in the 2-byte width of version 40.
  v40WithObjects.insert(v40WithObjects.end(), {0, 0});
  const struct {
    uint32_t version;
    Bytes bytes;
    bool withObjects;
  } cases[] = {{41, v41, false}, {40, v40, false}, {40, v40WithObjects, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Decoded d = Decode(c.version, c.bytes, c.withObjects);
    EXPECT_EQ(d.left, 0u);
    ExpectSameValues(d.record, ExampleStore());
    EXPECT_TRUE(d.record.objectVars.empty());
    EXPECT_EQ(Written(d.record), v41);
  }
}

TEST(VariableData, EmptyStoreSizes) {
  // Six zero counts of 4 bytes. Read back from version 40 they are 12 bytes, or 14 with the object
  // count.
  EXPECT_EQ(Written(VariableData{}), Bytes(24, 0));
  const struct {
    uint32_t version;
    bool withObjects;
    size_t size;
  } cases[] = {{0, false, 12}, {0, true, 14}, {40, false, 12}, {40, true, 14}, {41, false, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.withObjects);
    // One byte more than the store, which the decoder must leave.
    Decoded d = Decode(c.version, Bytes(c.size + 1, 0), c.withObjects);
    EXPECT_EQ(d.left, 1u);
    EXPECT_EQ(Written(d.record), Bytes(24, 0));
  }
}

// Every kind of element, with values a codec could mangle: all bits set,
// bytes that are no valid text, flag counts around a byte boundary.
Bytes RichStore(uint32_t version, bool withObjects) {
  // The builder takes the version as an argument, and its Count follows that version's width, so
  // the same calls describe the store in either layout.
  ByteBuilder s(version);
  s.Count(3).U32(0).U32(0xFFFFFFFF).U32(0x80000000);
  s.Count(3).Str("").Str("\xFF\x80\x81").Str("text");
  // Nine flags need two bytes: 0x81 sets flags 0 and 7, and 0x01 sets flag 8.
  s.Count(9).U8(0x81).U8(0x01);
  s.Count(2).Count(0).Count(2).U32(7).U32(0xFFFFFFFE);
  s.Count(2).Count(1).Str("\x82\xA0").Count(0);
  s.Count(3).Count(0).Count(8).U8(0xFF).Count(1).U8(0x01);
  if (withObjects) s.Count(0);
  return s.Take();
}

TEST(VariableData, OldStoreKeepsEveryElementAndWidensItsCounts) {
  const Bytes v41 = RichStore(41, false);
  for (uint32_t version : {0u, 33u, 40u, 41u}) {
    for (bool withObjects : {false, true}) {
      // Objects are paired here only with the versions that have 2-byte counts.
      if (version == 41 && withObjects) continue;
      SCOPED_TRACE(testing::Message() << version << " " << withObjects);
      Decoded d = Decode(version, RichStore(version, withObjects), withObjects);
      EXPECT_EQ(d.left, 0u);
      EXPECT_EQ(d.record.intVars, (std::vector<uint32_t>{0, 0xFFFFFFFF, 0x80000000}));
      EXPECT_EQ(d.record.stringVars, (StringList{"", "\xFF\x80\x81", "text"}));
      EXPECT_EQ(d.record.flagVars,
                (std::vector<bool>{true, false, false, false, false, false, false, true, true}));
      EXPECT_EQ(d.record.intArrays.Unpacked(),
                (std::vector<std::vector<uint32_t>>{{}, {7, 0xFFFFFFFE}}));
      EXPECT_EQ(d.record.stringArrays.Unpacked(), (std::vector<StringList>{{"\x82\xA0"}, {}}));
      EXPECT_EQ(d.record.flagArrays.Unpacked(),
                (std::vector<std::vector<bool>>{{}, std::vector<bool>(8, true), {true}}));
      // Whatever version was read, the result must equal the version 41 store byte for byte; an
      // object count that was read leaves no trace.
      EXPECT_EQ(Written(d.record), v41);
    }
  }
}

TEST(VariableData, LegacyObjectsAreReadKeptAndNeverWritten) {
  // Two empty descriptors (ClassID 0; versions before 33 store the ID alone).
  Bytes bytes = ByteBuilder(32).Zeros(12).Count(2).U8(0).U8(0).Take();
  // The 12 zero bytes in front are the six empty 2-byte counts, so the count of two that follows
  // is the object count.
  Decoded d = Decode(32, bytes, true);
  EXPECT_EQ(d.left, 0u);
  ASSERT_EQ(d.record.objectVars.size(), 2u);
  EXPECT_TRUE(d.record.objectVars[0] && d.record.objectVars[1]);
  // The two objects are still in the record, yet only the six zero counts are written.
  EXPECT_EQ(Written(d.record), Bytes(24, 0));

  d.record.intVars = {1};
  d.record.flagArrays = {{true}};
  d.record.Clear();
  EXPECT_TRUE(d.record.objectVars.empty());
  EXPECT_EQ(Written(d.record), Bytes(24, 0));
}

TEST(VariableData, CountsThePayloadCannotHoldThrowDecodeError) {
  // Each case: a store cut off right after a count that claims too much.
  const struct {
    const char* name;
    uint32_t version;
    // The zeros before a count stand for the empty counts ahead of it: 12 of them in version 41
    // skip integers, strings and flags. Several claims sit where 32-bit arithmetic would wrap:
    // 0x40000000 arrays of at least 4 bytes come to 0, and 0xFFFFFFFF + 7, for rounding flags up
    // to bytes, comes to 6. The 65535 flags need 8192 bytes and get 8191.
    Bytes bytes;
    bool withObjects;
  } cases[] = {
      {"ints 65535", 40, ByteBuilder(40).Count(65535).Zeros(65534 * 4).Take(), false},
      {"ints one short", 41, ByteBuilder(41).Count(2).U32(1).Zeros(3).Take(), false},
      {"ints 2^32-1", 41, ByteBuilder(41).Count(0xFFFFFFFF).Take(), false},
      {"strings", 41, ByteBuilder(41).Count(0xFFFFFFFF).Str("").Take(), false},
      {"flags 65535", 40, ByteBuilder(40).Zeros(4).Count(65535).Zeros(8191).Take(), false},
      {"flags 2^32-1", 41, ByteBuilder(41).Zeros(8).Count(0xFFFFFFFF).Zeros(64).Take(), false},
      {"int arrays", 41, ByteBuilder(41).Zeros(12).Count(0x40000000).Zeros(4).Take(), false},
      {"inner ints", 41, ByteBuilder(41).Zeros(12).Count(1).Count(0xFFFFFFFF).Take(), false},
      {"string arrays", 40, ByteBuilder(40).Zeros(8).Count(65535).Zeros(100).Take(), false},
      {"inner strings", 41, ByteBuilder(41).Zeros(16).Count(1).Count(0xFFFFFFFF).Take(), false},
      {"flag arrays", 41, ByteBuilder(41).Zeros(20).Count(0xFFFFFFFF).Take(), false},
      {"inner flags", 41, ByteBuilder(41).Zeros(20).Count(1).Count(0xFFFFFFFF).Take(), false},
      {"objects", 40, ByteBuilder(40).Zeros(12).Count(65535).Zeros(10).Take(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Another exception type, such as a failed allocation for the claimed count, would fail the
    // test too.
    EXPECT_THROW(Decode(c.version, c.bytes, c.withObjects), DecodeError);
  }
}

// Up to version 40 an empty array is its 2-byte count alone: a store of
// 65535 of them, and nothing after them, is exactly as long as the bound on
// its array count allows, and must load.
TEST(VariableData, EmptyArraysNeedOnlyTheirShortCounts) {
  constexpr uint32_t kArrays = 65535;
  const struct {
    const char* kind;
    size_t before;  // zero counts before the kind's array count
    // Zero counts after it; before, the kind itself and after always add up to the six counts of a
    // store.
    size_t after;
  } kinds[] = {{"int arrays", 3, 2}, {"string arrays", 4, 1}, {"flag arrays", 5, 0}};
  for (const auto& k : kinds) {
    for (uint32_t version : {0u, 40u}) {
      SCOPED_TRACE(testing::Message() << k.kind << " " << version);
      ByteBuilder s(version);
      for (size_t i = 0; i < k.before; ++i) s.Count(0);
      s.Count(kArrays);
      for (uint32_t i = 0; i < kArrays; ++i) s.Count(0);
      for (size_t i = 0; i < k.after; ++i) s.Count(0);
      Decoded d = Decode(version, s.Take(), false);
      EXPECT_EQ(d.left, 0u);
      const size_t arrays[] = {d.record.intArrays.size(), d.record.stringArrays.size(),
                               d.record.flagArrays.size()};
      // The three counts for integers, strings and flags come first, so 3, 4 and 5 map to entries
      // 0, 1 and 2.
      EXPECT_EQ(arrays[k.before - 3], kArrays);
      // Each empty array grows from a 2-byte to a 4-byte count: 24 + 4 * 65535 = 262164 bytes.
      EXPECT_EQ(Written(d.record).size(), 24u + 4 * kArrays);
    }
  }
}

TEST(PackedFlags, BytesFollowTheCountByGroupsOfEight) {
  const struct {
    size_t count;
    size_t bytes;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<bool> flags(c.count);
    // Sets flags 1, 4, 7, 10 and so on. A period of three does not line up with bytes, so the
    // first two full bytes differ (0x92 and 0x24) and swapped bytes would show.
    for (size_t i = 0; i < c.count; ++i) flags[i] = (i * 5 + 1) % 3 == 0;
    ByteWriter writer;
    WritePackedFlags(writer, flags);
    const Bytes bytes = writer.Take();
    ASSERT_EQ(bytes.size(), 4 + c.bytes);
    EXPECT_EQ(FlagsRead(41, bytes), flags);
    // The same flags behind a 2-byte count.
    Bytes old = bytes;
    // Drops the upper half of the little-endian count, which is zero for counts this small.
    old.erase(old.begin() + 2, old.begin() + 4);
    EXPECT_EQ(FlagsRead(40, old), flags);
  }
}

TEST(PackedFlags, BitOrderAndPaddingBits) {
  // Flag i is bit i mod 8 of byte i div 8, lowest bit first.
  std::vector<bool> nine(9, false);
  nine[0] = nine[7] = nine[8] = true;
  ByteWriter writer;
  WritePackedFlags(writer, nine);
  EXPECT_EQ(writer.Take(), (Bytes{9, 0, 0, 0, 0x81, 0x01}));

  // Bits beyond the count are ignored and written back clear.
  const std::vector<bool> three = {true, false, true};
  // 0xFD is 11111101 in binary; its low three bits give true, false, true, and the other five are
  // padding.
  EXPECT_EQ(FlagsRead(41, {3, 0, 0, 0, 0xFD}), three);
  // Only bit 0 of the second byte belongs to flag 8, and 0xFE leaves it clear.
  EXPECT_EQ(FlagsRead(40, {9, 0, 0x00, 0xFE}), std::vector<bool>(9, false));
  ByteWriter again;
  WritePackedFlags(again, FlagsRead(41, {3, 0, 0, 0, 0xFD}));
  EXPECT_EQ(again.Take(), (Bytes{3, 0, 0, 0, 0x05}));
}

TEST(PackedFlags, ReadReplacesWhatTheSequenceHeld) {
  const std::vector<bool> read = {false, true, false};
  for (const std::vector<bool>& before :
       {std::vector<bool>{}, std::vector<bool>{true}, std::vector<bool>(20, true)}) {
    SCOPED_TRACE(before.size());
    // 0x02 sets flag 1 alone. The sequences before are empty, shorter and longer than three, so
    // both growing and shrinking are covered, and no old true value may survive.
    EXPECT_EQ(FlagsRead(41, {3, 0, 0, 0, 0x02}, before), read);
  }
}

TEST(PackedFlags, CountFFFFIsUnsignedUpToVersion40) {
  Bytes bytes = {0xFF, 0xFF};
  // 65535 flags fill 8192 bytes but for one padding bit. Taken as a signed 16-bit number the count
  // would be -1.
  bytes.resize(2 + 8192, 0xFF);
  const std::vector<bool> flags = FlagsRead(40, bytes);
  EXPECT_EQ(flags.size(), 65535u);
  EXPECT_EQ(flags, std::vector<bool>(65535, true));

  ByteBuilder ints(40);
  ints.Count(65535);
  for (uint32_t i = 0; i < 65535; ++i) ints.U32(i);
  // The ten zeros are the five remaining 2-byte counts.
  Decoded d = Decode(40, ints.Zeros(10).Take(), false);
  EXPECT_EQ(d.left, 0u);
  ASSERT_EQ(d.record.intVars.size(), 65535u);
  EXPECT_EQ(d.record.intVars.back(), 65534u);
}

}  // namespace
