// The sample builder is an encoder of its own: first its layouts are held
// against the record sizes and examples the format gives, then every version
// it writes is converted by the model and compared with what the builder
// says the conversion must give.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "model/save_state.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"
#include "storage/container.h"
#include "tools/samples/encode.h"
#include "tools/samples/samples.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the given writer on a fresh ByteWriter and returns how many bytes came out, so the tables
// below can state a layout by its length alone.
template <typename Write>
size_t SizeOf(Write write) {
  ByteWriter out;
  write(out);
  return out.bytes().size();
}

// The first difference of two payloads, readable where a full dump is not.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  const size_t common = std::min(actual.size(), expected.size());
  // The cast to int in the message makes a byte print as a number; a uint8_t would go to the
  // stream as a character.
  for (size_t i = 0; i < common; ++i) {
    if (actual[i] != expected[i]) {
      return ::testing::AssertionFailure()
             << "first difference at offset " << i << ": " << int{actual[i]} << " instead of "
             << int{expected[i]} << " (sizes " << actual.size() << " and " << expected.size()
             << ")";
    }
  }
  // Reaching this point means the common prefix agrees, so a difference can now lie only in the
  // length, as when one payload was cut short.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << " agree up to " << common;
  }
  return ::testing::AssertionSuccess();
}

// The rows cover versions 0 to 41 without a gap, both ends included. Sizes do not simply grow: the
// character record falls from 174 to 170 bytes at 37 and is back at 174 from 40, so a new version
// needs its own look at both columns.
TEST(SampleEncoding, EventAndCharaSizesByVersion) {
  struct Row {
    uint32_t first, last;
    size_t event, chara;
  };
  // Event record without character record, list or map pairs; character
  // record with an empty string.
  const Row rows[] = {
      {0, 2, 134, 104},   {3, 3, 135, 104},   {4, 5, 135, 116},   {6, 7, 135, 149},
      {8, 9, 135, 170},   {10, 11, 136, 170}, {12, 20, 140, 170}, {21, 21, 142, 170},
      {22, 22, 135, 170}, {23, 23, 135, 174}, {24, 24, 139, 174}, {25, 25, 131, 174},
      {26, 34, 130, 174}, {35, 36, 106, 174}, {37, 39, 118, 170}, {40, 41, 118, 174}};
  for (const Row& row : rows) {
    // Each version of a range is written on its own, so a layout change placed one version too
    // early or too late fails at the edge of its row.
    for (uint32_t v = row.first; v <= row.last; ++v) {
      EXPECT_EQ(SizeOf([&](ByteWriter& out) { samples::WriteEvent(out, samples::Event{}, v); }),
                row.event)
          << "version " << v;
      EXPECT_EQ(SizeOf([&](ByteWriter& out) { samples::WriteChara(out, samples::Chara{}, v); }),
                row.chara)
          << "version " << v;
    }
  }
}

// StoredFloat gives an integer a fraction that TruncatedInt must drop again. This holds for
// magnitudes below 2^20, where a float still has bits to spare: between 2^19 and 2^20 its steps
// are 1/16. The larger values in the list skip the checks in the loop and matter in the fixed
// expectations after it.
TEST(SampleEncoding, CharaFloatsOfOldVersionsTruncateBack) {
  for (int32_t value : {0, 2, -2, 1 << 19, -(1 << 20) + 1, 16777217, INT32_MIN, INT32_MAX}) {
    const float stored = samples::StoredFloat(value);
    if (value > -(1 << 20) && value < (1 << 20)) {
      // Without a fraction the check after this one would pass even if the conversion did no
      // truncating.
      EXPECT_NE(stored, static_cast<float>(value)) << value << " carries no fraction";
      EXPECT_EQ(samples::TruncatedInt(stored), value);
    }
  }
  EXPECT_EQ(samples::TruncatedInt(2.75f), 2);
  // Truncation goes toward zero; rounding down would give -3 here.
  EXPECT_EQ(samples::TruncatedInt(-2.75f), -2);
  // The float nearest to INT32_MAX is 2147483648, one above the int32_t range, so the expected
  // result requires the conversion to stop at the limit.
  EXPECT_EQ(samples::TruncatedInt(samples::StoredFloat(INT32_MAX)), INT32_MAX);
  EXPECT_EQ(samples::TruncatedInt(samples::StoredFloat(INT32_MIN)), INT32_MIN);
  // 16777217 is 2^24 + 1, the first positive integer a float cannot hold; it comes back as the
  // neighbour 16777216.
  EXPECT_EQ(samples::TruncatedInt(samples::StoredFloat(16777217)), 16777216);
}

// One action type can change its length with the version, and type 10 from version 36 on also with
// its mode: mode 1 takes 25 bytes plus 8 for each pair, so two pairs give 41, while mode 7 leaves
// a single byte. Rows with 0 bytes are types stored as the type byte alone.
TEST(SampleEncoding, ActionSizesByVersion) {
  struct Row {
    uint8_t type;
    uint32_t version;
    uint8_t mode;
    size_t pairs;
    size_t bytes;  // after the type byte, with the string "abc" where one is stored
  };
  const Row rows[] = {
      {0, 41, 0, 0, 36},    {1, 41, 0, 0, 16},    {13, 41, 0, 0, 16},  {2, 41, 0, 0, 28},
      {3, 14, 0, 0, 12},    {3, 15, 0, 0, 28},    {4, 41, 0, 0, 28},   {6, 10, 0, 0, 28},
      {6, 11, 0, 0, 44},    {7, 41, 0, 0, 41},    {8, 41, 0, 0, 29},   {9, 41, 0, 0, 17},
      {10, 4, 0, 0, 25},    {10, 5, 0, 0, 12},    {10, 35, 0, 0, 12},  {10, 36, 0, 0, 25},
      {10, 36, 1, 0, 25},   {10, 36, 1, 2, 41},   {10, 36, 2, 0, 9},   {10, 36, 7, 0, 1},
      {11, 41, 0, 0, 52},   {12, 41, 0, 0, 12},   {14, 41, 0, 0, 25},  {0x81, 15, 0, 0, 4},
      {0x81, 18, 0, 0, 16}, {0x81, 19, 0, 0, 17}, {5, 19, 0, 0, 17},   {0x83, 41, 0, 0, 0},
      {0x85, 41, 0, 0, 0},  {0x86, 19, 0, 0, 76}, {0x86, 20, 0, 0, 8}, {0xFF, 41, 0, 0, 0},
      {15, 41, 0, 0, 0},    {0x80, 41, 0, 0, 0},
  };
  for (const Row& row : rows) {
    samples::Action action;
    action.type = row.type;
    action.mode = row.mode;
    // The pairs keep their default values, since only their number affects the length.
    action.pairs.resize(row.pairs);
    // The text is set for every row; types that store no string must come out at their length
    // regardless of it.
    action.text = "abc";
    EXPECT_EQ(SizeOf([&](ByteWriter& out) { samples::WriteAction(out, action, row.version); }),
              row.bytes + 1)
        << "type " << int{row.type} << " version " << row.version << " mode " << int{row.mode};
  }
}

// A descriptor without a task grows by 4 bytes between the versions compared here, for a null
// object from 1 to 5 and for ClassID 1 from 9 to 13. The window task is then measured at both
// sides of each change in its layout.
TEST(SampleEncoding, DescriptorAndWindowTaskLayouts) {
  samples::LegacyObject null;
  samples::LegacyObject noTask;
  noTask.classId = 1;
  const auto size = [](const samples::LegacyObject& o, uint32_t v) {
    return SizeOf([&](ByteWriter& out) { samples::WriteLegacyObject(out, o, v); });
  };
  EXPECT_EQ(size(null, 32), 1u);
  EXPECT_EQ(size(null, 33), 5u);
  EXPECT_EQ(size(noTask, 32), 9u);
  EXPECT_EQ(size(noTask, 40), 13u);
  // The length cannot show how the ClassID is coded, so the first byte is looked at: ClassID 1 has
  // to appear as 2.
  ByteWriter v31;
  samples::WriteLegacyObject(v31, noTask, 31);
  EXPECT_EQ(v31.bytes()[0], 2) << "version 31 stores the ClassID plus one";

  // Window task with empty strings and no actions: the float group after
  // field 9 is 4 floats up to 14, 6 in 15, 3 from 16; from 29 a dropped
  // integer and text2 come in and the string and byte after field 24 go.
  struct Row {
    uint32_t version;
    size_t bytes;
  };
  // The lengths follow from the changes: 91 plus two floats is 99, less three floats is 87. At 29
  // the integer adds 4 and the empty text2 1, while the empty string and the byte take away 2,
  // which gives 90.
  for (const Row& row : {Row{14, 91}, Row{15, 99}, Row{16, 87}, Row{28, 87}, Row{29, 90}}) {
    EXPECT_EQ(SizeOf([&](ByteWriter& out) {
                samples::WriteWindowTask(out, samples::WindowTask{}, row.version);
              }),
              row.bytes)
        << "version " << row.version;
  }
}

// A store is a row of counted arrays. Counts take 4 bytes in version 41 and 2 in version 40, while
// the integers keep 4 bytes in both. Flags are packed from the lowest bit up: true, false, true
// gives binary 101, the byte 5.
TEST(SampleEncoding, StoreExample) {
  samples::Store store;
  store.intVars = {1, 0xFFFFFFFF};
  store.stringVars = {"a"};
  store.flagVars = {true, false, true};
  const auto bytes = [&](const samples::Store& s, uint32_t v, bool withObjects) {
    ByteWriter out;
    samples::WriteStore(out, s, v, withObjects);
    return out.Take();
  };
  const Bytes v41 = {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x61, 0,
                     3, 0, 0, 0, 5, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 0};
  const Bytes v40 = {2,    0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0,
                     0x61, 0, 3, 0, 5, 0, 0,    0,    0,    0,    0};
  // The unused bits of the flag byte can carry padding, so they are cleared before comparing with
  // a plain 5.
  store.flagPadding = 0;
  EXPECT_EQ(bytes(store, 41, false), v41);
  EXPECT_EQ(bytes(store, 40, false), v40);
  // With the object list, version 40 has a seventh count at the end, which is two zero bytes when
  // the list is empty.
  Bytes withList = v40;
  withList.insert(withList.end(), {0, 0});
  EXPECT_EQ(bytes(store, 40, true), withList);
  store.flagPadding = 0xF0;
  // Offset 16 is the flag byte: 2 + 8 bytes for the integers, 2 + 2 for the string and 2 for the
  // flag count come before it. Three flags use bits 0 to 2, and the padding F0 joins the 05.
  EXPECT_EQ(bytes(store, 40, false)[16], 0xF5) << "padding bits go above the last flag";

  // An empty store is its six counts and nothing else: 24 bytes at 4 each, 12 at 2 each.
  EXPECT_EQ(bytes(samples::Store{}, 41, false), Bytes(24, 0));
  EXPECT_EQ(bytes(samples::Store{}, 40, false), Bytes(12, 0));
  samples::Store nine;
  nine.flagVars.assign(9, true);
  // Flag bytes are rounded up, so nine flags need two bytes and eight need one.
  EXPECT_EQ(bytes(nine, 41, false).size(), 24u + 2);
  nine.flagVars.resize(8);
  EXPECT_EQ(bytes(nine, 41, false).size(), 24u + 1);
}

// The expected bytes are put together from named pieces in the order of each row, and since no two
// values are the same, swapped fields cannot cancel out.
TEST(SampleEncoding, HeaderOrderByVersionRange) {
  // Every value distinct: integers by their low byte, bytes by their value.
  const samples::Header h{.int1 = 1,
                          .text = "T",
                          .int2 = 2,
                          .int3 = 3,
                          .int4 = 4,
                          .int5 = 5,
                          .int6 = 6,
                          .byte1 = 0x11,
                          .int7 = 7,
                          .byte2 = 0x12,
                          .byte3 = 0x13,
                          .pair1 = {0x21, 0x22},
                          .byte4 = 0x14,
                          .byte5 = 0x15,
                          .int8 = 8,
                          .int9 = 9,
                          .retired = {0x31}};
  // Fills only the two low bytes, which is enough for the small values used here; a value above
  // 0xFFFF would lose its upper half.
  const auto u32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), 0, 0}; };
  // The name int8 appears with two widths because the field takes 2 bytes up to version 40 and 4
  // in version 41. The retired list is a 4-byte count followed by its integers.
  const std::map<std::string, Bytes> field = {{"int1", u32(1)},
                                              {"text", {'T', 0}},
                                              {"int2", u32(2)},
                                              {"int3", u32(3)},
                                              {"int4", u32(4)},
                                              {"int5", u32(5)},
                                              {"byte1", {0x11}},
                                              {"int6", u32(6)},
                                              {"int7", u32(7)},
                                              {"int9", u32(9)},
                                              {"byte2", {0x12}},
                                              {"byte3", {0x13}},
                                              {"byte4", {0x14}},
                                              {"byte5", {0x15}},
                                              {"int8/16", {8, 0}},
                                              {"int8/32", u32(8)},
                                              {"pair1", {0x21, 0, 0, 0, 0x22, 0, 0, 0}},
                                              {"retired", {1, 0, 0, 0, 0x31, 0, 0, 0}}};
  // These fields stand together in every version, and byte1 comes before int6, unlike in the
  // builder's struct.
  const std::vector<std::string> body = {"text", "int2", "int3", "int4", "int5", "byte1", "int6"};
  const auto sequence = [&](std::vector<std::string> head, std::vector<std::string> tail) {
    std::vector<std::string> all = head;
    all.insert(all.end(), body.begin(), body.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Row {
    uint32_t first, last;
    std::vector<std::string> names;
  };
  const Row rows[] = {
      {0, 13, sequence({}, {"int1", "retired", "int8/16"})},
      {14, 19, sequence({}, {"int1", "retired", "int8/16", "byte4", "byte5"})},
      {20, 20, sequence({}, {"int1", "int9", "retired", "int8/16", "byte4", "byte5"})},
      {21, 26, sequence({}, {"int1", "int9", "byte2", "retired", "int8/16", "byte4", "byte5"})},
      {27, 27, sequence({}, {"int1", "int9", "byte2", "int8/16", "byte4", "byte5"})},
      {28, 33, sequence({}, {"int7", "int1", "int9", "byte2", "int8/16", "byte4", "byte5"})},
      {34, 37, sequence({"int1"}, {"int7", "int9", "byte2", "int8/16", "byte4", "byte5"})},
      {38, 40,
       sequence({"int1"},
                {"int7", "int9", "byte2", "byte3", "pair1", "int8/16", "byte4", "byte5"})},
      {41, 41,
       sequence({"int1"},
                {"int7", "int9", "byte2", "byte3", "pair1", "int8/32", "byte4", "byte5"})},
  };
  for (const Row& row : rows) {
    Bytes expected;
    for (const std::string& name : row.names) {
      // A name missing from the map makes at() throw, so a misspelt row fails instead of dropping
      // a field.
      const Bytes& b = field.at(name);
      expected.insert(expected.end(), b.begin(), b.end());
    }
    for (uint32_t v = row.first; v <= row.last; ++v) {
      ByteWriter out;
      samples::WriteHeader(out, h, v);
      EXPECT_EQ(out.bytes(), expected) << "version " << v;
    }
  }
}

// Up to version 38 the file is the payload itself. From 39 on, a 4-byte length is put in after the
// 6 bytes of magic and version: 0 means the body follows as it is, another value is the body's
// size before compression.
TEST(SampleEncoding, FileLayouts) {
  const samples::Document doc = samples::MakeDocument(1);
  const Bytes old = samples::EncodePayload(doc, 38);
  EXPECT_EQ(samples::EncodeFile(old), old);
  for (uint32_t v : {39u, 41u}) {
    const Bytes payload = samples::EncodePayload(doc, v);
    const Bytes body(payload.begin() + 6, payload.end());
    const Bytes stored = samples::EncodeFile(payload, false);
    ASSERT_EQ(stored.size(), payload.size() + 4);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 6, stored.begin()));
    EXPECT_EQ(Bytes(stored.begin() + 6, stored.begin() + 10), Bytes(4, 0));
    EXPECT_EQ(Bytes(stored.begin() + 10, stored.end()), body);

    const Bytes packed = samples::EncodeFile(payload);
    // The reads of the length and of the data behind it need more than 10 bytes, so a shorter
    // result ends the test here.
    ASSERT_GT(packed.size(), 10u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 6, packed.begin()));
    // The length is little-endian and counts the inflated body, without the 6 bytes in front.
    const uint32_t length = packed[6] | packed[7] << 8 | packed[8] << 16 | packed[9] << 24;
    EXPECT_EQ(length, body.size());
    Bytes inflated(body.size());
    uLongf produced = static_cast<uLongf>(inflated.size());
    // The buffer has exactly the expected size, so a stream that inflates to more makes uncompress
    // return an error instead of Z_OK.
    ASSERT_EQ(uncompress(inflated.data(), &produced, packed.data() + 10,
                         static_cast<uLong>(packed.size() - 10)),
              Z_OK);
    EXPECT_EQ(inflated, body);
  }
}

// The same seed must give the same payload, or a failing round trip could not be repeated, and
// another seed must give another one. The requested body size is only an estimate: for 2^20 bytes,
// lengths from 838861 to 1258290 pass.
TEST(SampleDocument, DeterministicAndScaled) {
  const Bytes once = samples::EncodePayload(samples::MakeDocument(7), 40);
  EXPECT_EQ(samples::EncodePayload(samples::MakeDocument(7), 40), once);
  EXPECT_NE(samples::EncodePayload(samples::MakeDocument(8), 40), once);

  const size_t body =
      samples::EncodePayload(samples::MakeDocument(3, samples::SizeForBody(1 << 20)), 41).size();
  EXPECT_GT(body, (1u << 20) * 8 / 10);
  EXPECT_LT(body, (1u << 20) * 12 / 10);
}

// --- The model converts what the builder writes ---------------------------

struct Case {
  const char* name;
  uint32_t seed;
  samples::Size size;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

samples::Size Empty() { return {0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// Fields not set here keep their defaults; the action count, object count and lengths are raised
// together.
samples::Size Wide() {
  samples::Size s;
  s.actions = 255;
  s.objects = 12;
  s.textLength = 40;
  s.listLength = 30;
  return s;
}

const Case kCases[] = {{"seed1", 1, {}},
                       {"seed2", 2, {}},
                       {"seed3", 3, {}},
                       {"empty", 4, Empty()},
                       {"wide", 5, Wide()}};

// The reset comes first because the model is global and would otherwise still hold the previous
// conversion. A refused payload gives an empty result, which SameBytes then reports as a
// difference in size.
Bytes Converted(const Bytes& payload) {
  ResetSaveState();
  ByteReader reader(payload);
  if (!DecodeSave(reader)) return {};
  return EncodeSave();
}

class SampleRoundTrip : public ::testing::TestWithParam<std::tuple<Case, uint32_t>> {};

// Upgraded says what is left of the document after passing through the given version, so expected
// and actual bytes are both version 41 payloads, reached by two independent encoders.
TEST_P(SampleRoundTrip, ConvertsToTheUpgradedDocument) {
  const auto& [c, version] = GetParam();
  const samples::Document doc = samples::MakeDocument(c.seed, c.size);
  const Bytes expected = samples::EncodePayload(samples::Upgraded(doc, version), 41);
  const Bytes payload = samples::EncodePayload(doc, version);
  EXPECT_TRUE(SameBytes(Converted(payload), expected));

  // Through the container, both layouts from 39 on.
  for (bool compressed : {true, false}) {
    // Before version 39 there is no choice of layout, so the uncompressed pass would repeat the
    // first one.
    if (!compressed && version < 39) continue;
    const Bytes read = PayloadFromFile(samples::EncodeFile(payload, compressed));
    EXPECT_TRUE(SameBytes(Converted(read), expected)) << (compressed ? "compressed" : "stored");
  }
}

// Range leaves out its end, so 0u to 42u gives versions 0 to 41; with five cases that makes 210
// tests, named like seed1_v0.
INSTANTIATE_TEST_SUITE_P(AllVersions, SampleRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Range(0u, 42u)),
                         [](const ::testing::TestParamInfo<SampleRoundTrip::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_v" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(SampleRoundTrip, ConvertedSaveConvertsToItself) {
  const Bytes once = Converted(samples::EncodePayload(samples::MakeDocument(6), 12));
  // If the first conversion were refused, converting its empty result would be empty again and the
  // comparison would pass, so this has to be ruled out first.
  ASSERT_FALSE(once.empty());
  EXPECT_TRUE(SameBytes(Converted(once), once));
}

// An old save of little but empty integer arrays: each is its 2-byte count
// alone, so the save is about half as long as the arrays would be at 4 bytes.
TEST(SampleRoundTrip, SaveOfManyEmptyArraysLoads) {
  samples::Document doc = samples::MakeDocument(9, Empty());
  // 65535 is the largest number a 2-byte count can hold.
  doc.globalVariables.intArrays.assign(65535, {});
  for (uint32_t version : {20u, 39u, 40u}) {
    SCOPED_TRACE(version);
    const Bytes payload = samples::EncodePayload(doc, version);
    // Confirms the premise: the arrays take 131070 bytes here, and the whole payload stays below
    // the 262140 that 4 bytes each would need. A loader that checks the count against 4 bytes per
    // array would turn this valid save away.
    ASSERT_LT(payload.size(), 65535u * 4);
    EXPECT_TRUE(
        SameBytes(Converted(payload), samples::EncodePayload(samples::Upgraded(doc, version), 41)));
  }
}

}  // namespace
