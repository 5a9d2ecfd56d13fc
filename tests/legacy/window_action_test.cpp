/*
 * Checks ReadWindowAction on single actions: which class a type byte gives, how many bytes that
 * class takes in a given version, and which member a stored value lands in. The first test
 * compares reader positions over mostly zero fields; the field tests use distinct values and go
 * through the Decode template, which casts the result to the expected class. The layout depends on
 * LoadedVersion, so it is set before the reads.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "legacy/task_kvx_window.h"
#include "legacy/window_action_factory.h"
#include "legacy/window_actions_custom_draw.h"
#include "legacy/window_actions_ordinary.h"
#include "storage/loaded_version.h"
#include "tests/legacy/window_record.h"

namespace {

struct ActionCase {
  const char* name;
  uint32_t version;
  uint8_t type;
  std::vector<uint8_t> fields;  // everything behind the type byte
  // What GetTypeId returns, which differs from the type byte where 5 makes a Wave (0x81).
  uint32_t typeId;
  bool customDraw;
};

std::vector<uint8_t> Fill(size_t n) { return ByteBuilder().Zeros(n).Take(); }

TEST(ReadWindowAction, EachClassReadsExactlyItsFieldsInEachEra) {
  // Rows on both sides of a version limit pin it: Rotate grows from 12 to 28 bytes at 15, Scroll
  // from 28 to 44 at 11, Wave from 4 to 16 at 16 and to 17 at 19. From 36 on FrameAnim's length
  // depends on its mode byte: mode 1 has a pair count and 8 bytes a pair, so 2 pairs add 16, and
  // mode 7 ends after the mode byte.
  const ActionCase cases[] = {
      {"Move", 40, 0, Fill(36), 0, false},
      {"Alpha", 40, 1, Fill(16), 1, false},
      {"Stretch", 40, 2, Fill(28), 2, false},
      {"Rotate v14", 14, 3, Fill(12), 3, false},
      {"Rotate v15", 15, 3, Fill(28), 3, false},
      {"Shake", 40, 4, Fill(28), 4, false},
      {"Scroll v10", 10, 6, Fill(28), 6, false},
      {"Scroll v11", 11, 6, Fill(44), 6, false},
      {"Flash", 40, 7, Fill(41), 7, false},
      {"Video", 40, 8, ByteBuilder().Zeros(17).Str("").Zeros(8).Take(), 8, false},
      {"Change", 40, 9, Fill(17), 9, false},
      {"FrameAnim v4", 4, 10, Fill(25), 10, false},
      {"FrameAnim v5", 5, 10, ByteBuilder().Zeros(8).Str("").Take(), 10, false},
      {"FrameAnim v35", 35, 10, ByteBuilder().Zeros(8).Str("").Take(), 10, false},
      {"FrameAnim v36 mode 0", 36, 10, ByteBuilder().U8(0).Zeros(24).Take(), 10, false},
      {"FrameAnim mode 1, no pairs", 40, 10, ByteBuilder().U8(1).Zeros(20).U32(0).Take(), 10,
       false},
      {"FrameAnim mode 1, 2 pairs", 40, 10, ByteBuilder().U8(1).Zeros(20).U32(2).Zeros(16).Take(),
       10, false},
      {"FrameAnim mode 2", 40, 10, ByteBuilder().U8(2).Zeros(4).Str("").Take(), 10, false},
      {"FrameAnim mode 7", 40, 10, ByteBuilder().U8(7).Take(), 10, false},
      {"SrcMove", 40, 11, Fill(52), 11, false},
      {"ZMove", 40, 12, Fill(12), 12, false},
      {"Mozaic", 40, 13, Fill(16), 13, false},
      {"Spiral", 40, 14, Fill(25), 14, false},
      {"Wave v15", 15, 0x81, Fill(4), 0x81, true},
      {"Wave v16", 16, 0x81, Fill(16), 0x81, true},
      {"Wave v18", 18, 0x81, Fill(16), 0x81, true},
      {"Wave v19", 19, 0x81, Fill(17), 0x81, true},
      {"Wave by type byte 5", 40, 5, Fill(17), 0x81, true},
      {"Wave by type byte 5, v15", 15, 5, Fill(4), 0x81, true},
      {"Shutter", 40, 0x83, {}, 0x83, true},
      {"Triangle", 40, 0x85, {}, 0x85, true},
      {"SimpleText v19", 19, 0x86, ByteBuilder().Zeros(72).Str("abc").Take(), 0x86, true},
      {"SimpleText v19, empty text", 19, 0x86, ByteBuilder().Zeros(72).Str("").Take(), 0x86, true},
      {"SimpleText v20", 20, 0x86, ByteBuilder().Str("style").Str("abc").Take(), 0x86, true},
  };
  CTaskKVXWindow window;
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedVersion = c.version;
    // Zero bytes behind the action show any read that runs on. Strings here are
    // empty so that a misplaced string read cannot end where the real one does.
    ByteReader reader(ByteBuilder().U8(c.type).Raw(c.fields).U32(0).U32(0).Take());
    boost::shared_ptr<IWindowAction> action = ReadWindowAction(&window, reader);
    ASSERT_TRUE(action);
    EXPECT_EQ(reader.Position(), 1 + c.fields.size());
    EXPECT_EQ(action->GetTypeId(), c.typeId);
    EXPECT_EQ(action->IsCustomDraw(), c.customDraw);
    EXPECT_EQ(action->owner, &window);
    EXPECT_FALSE(action->sharedLink);
  }
}

TEST(ReadWindowAction, MarkerAndUnknownBytesGiveNothingAndTakeOneByte) {
  LoadedVersion = 40;
  // 15 follows Spiral (14), the last ordinary type in the table above; 0x80, 0x82, 0x84 and 0x87
  // surround the custom draw ids 0x81, 0x83, 0x85 and 0x86; 0xFF is the empty marker.
  for (uint8_t type : std::initializer_list<uint8_t>{0xFF, 15, 0x80, 0x82, 0x84, 0x87, 0xFE}) {
    SCOPED_TRACE(int{type});
    // The byte behind would be read as a Move if the factory went on.
    ByteReader reader(ByteBuilder().U8(type).U8(0).Zeros(36).Take());
    EXPECT_FALSE(ReadWindowAction(nullptr, reader));
    EXPECT_EQ(reader.Position(), 1u);
  }
  // The byte after an unknown one starts the next action.
  ByteReader reader(ByteBuilder().U8(15).U8(0x83).U8(0xFF).U8(0x85).Take());
  EXPECT_FALSE(ReadWindowAction(nullptr, reader));
  EXPECT_EQ(ReadWindowAction(nullptr, reader)->GetTypeId(), 0x83u);
  EXPECT_FALSE(ReadWindowAction(nullptr, reader));
  EXPECT_EQ(ReadWindowAction(nullptr, reader)->GetTypeId(), 0x85u);
  EXPECT_TRUE(reader.AtEnd());
}

// Reads one action with a null window, which these reads do not need, and checks that the given
// fields were all used up. A result of another class comes back as a null pointer. The checks are
// EXPECT because ASSERT works only in functions that return void.
template <class Action>
boost::shared_ptr<Action> Decode(uint32_t version, uint8_t type, ByteBuilder fields) {
  LoadedVersion = version;
  ByteReader reader(ByteBuilder().U8(type).Raw(fields.Take()).Take());
  boost::shared_ptr<IWindowAction> action = ReadWindowAction(nullptr, reader);
  EXPECT_TRUE(reader.AtEnd());
  auto typed = boost::dynamic_pointer_cast<Action>(action);
  EXPECT_TRUE(typed);
  return typed;
}

TEST(WindowActionRead, WaveFieldsAndDefaultsByEra) {
  // Version 15 stores a single float; float2 and float3 then hold 10 and float4 holds 0.
  auto old = Decode<CWindowActionWave>(15, 0x81, ByteBuilder().F32(4.5f));
  EXPECT_EQ(old->float1, 4.5f);
  EXPECT_EQ(old->float2, 10.0f);
  EXPECT_EQ(old->float3, 10.0f);
  EXPECT_EQ(old->float4, 0.0f);

  // At version 19 the stream order is float2, float3, float4, float1 and the byte; each float's
  // value is its member's number, so a swap shows.
  auto full = Decode<CWindowActionWave>(19, 5, ByteBuilder().F32(2).F32(3).F32(4).F32(1).U8(9));
  EXPECT_EQ(full->float1, 1.0f);
  EXPECT_EQ(full->float2, 2.0f);
  EXPECT_EQ(full->float3, 3.0f);
  EXPECT_EQ(full->float4, 4.0f);
  EXPECT_EQ(full->byte1, 9);
}

TEST(WindowActionRead, FieldsStoredOutOfStreamOrder) {
  // The three words behind 80 go to int5, int4 and int6 in that order, so 9 and 10 would show int4
  // and int5 swapped.
  auto flash = Decode<CWindowActionFlash>(
      40, 7,
      ByteBuilder().U32(1).F32(2).F32(3).U32(4).U8(5).U32(6).U32(70).U32(80).U32(9).U32(10).U32(
          11));
  EXPECT_EQ(flash->int3, 6u);
  EXPECT_EQ(flash->int5, 9u);
  EXPECT_EQ(flash->int4, 10u);
  EXPECT_EQ(flash->int6, 11u);

  // At version 14 the two stored floats are float5 and float6, while float1 and float4 stay 0.
  auto rotate = Decode<CWindowActionRotate>(14, 3, ByteBuilder().U32(1).F32(5).F32(6));
  EXPECT_EQ(rotate->float1, 0.0f);
  EXPECT_EQ(rotate->float4, 0.0f);
  EXPECT_EQ(rotate->float5, 5.0f);
  EXPECT_EQ(rotate->float6, 6.0f);

  auto video = Decode<CWindowActionVideo>(
      40, 8, ByteBuilder().U32(1).U32(2).U32(3).U8(4).U32(5).Str("clip").U32(6).U32(7));
  EXPECT_EQ(video->int4, 5u);
  EXPECT_EQ(video->text1, "clip");
}

TEST(WindowActionRead, FrameAnimMembersByEraAndMode) {
  auto v4 =
      Decode<CWindowActionFrameAnim>(4, 10, ByteBuilder().U32(1).U32(2).U32(3).U32(4).Zeros(9));
  EXPECT_EQ(v4->int1, 1u);
  EXPECT_EQ(v4->int4, 4u);

  // Version 5 has two words, the second of which goes to int4 and leaves int2 at 0; the text is
  // read but not kept.
  auto v5 = Decode<CWindowActionFrameAnim>(5, 10, ByteBuilder().U32(1).U32(4).Str("dropped"));
  EXPECT_EQ(v5->int1, 1u);
  EXPECT_EQ(v5->int2, 0u);
  EXPECT_EQ(v5->int4, 4u);
  EXPECT_EQ(v5->text1, "");

  // int7 and int8 come straight after int1 in the stream, ahead of int5 and int6.
  auto mode0 = Decode<CWindowActionFrameAnim>(
      36, 10, ByteBuilder().U8(0).U32(1).U32(7).U32(8).U32(5).U32(6).U32(9));
  EXPECT_EQ(mode0->int1, 1u);
  EXPECT_EQ(mode0->int5, 5u);
  EXPECT_EQ(mode0->int6, 6u);
  EXPECT_EQ(mode0->int7, 7u);
  EXPECT_EQ(mode0->int8, 8u);
  EXPECT_EQ(mode0->int9, 9u);

  // Mode 1 stores no int5, so 6 follows 8 directly. The last three words are a count of 1 and its
  // pair.
  auto mode1 = Decode<CWindowActionFrameAnim>(
      36, 10, ByteBuilder().U8(1).U32(1).U32(7).U32(8).U32(6).U32(9).U32(1).U32(50).U32(51));
  EXPECT_EQ(mode1->mode, 1);
  EXPECT_EQ(mode1->int5, 0u);
  EXPECT_EQ(mode1->int6, 6u);
  EXPECT_EQ(mode1->int9, 9u);

  auto mode2 = Decode<CWindowActionFrameAnim>(40, 10, ByteBuilder().U8(2).U32(1).Str("frames"));
  EXPECT_EQ(mode2->int1, 1u);
  EXPECT_EQ(mode2->text1, "frames");
}

TEST(WindowActionRead, ShortPayloadsThrow) {
  struct Short {
    const char* name;
    uint32_t version;
    std::vector<uint8_t> bytes;
  };
  // Three pairs need 24 bytes and 16 are there; the style image needs 72 bytes, a Move 36 and a
  // version 19 Wave 17, and each gets one less. The count 0xFFFFFFFF must end in DecodeError too:
  // a std::bad_alloc from making room for that many pairs would fail the test.
  const Short cases[] = {
      {"FrameAnim pairs past the end", 40,
       ByteBuilder().U8(10).U8(1).Zeros(20).U32(3).Zeros(16).Take()},
      {"FrameAnim count no payload could hold", 40,
       ByteBuilder().U8(10).U8(1).Zeros(20).U32(0xFFFFFFFF).Take()},
      {"SimpleText style image cut short", 19, ByteBuilder().U8(0x86).Zeros(71).Take()},
      {"Move cut short", 40, ByteBuilder().U8(0).Zeros(35).Take()},
      {"Wave without its byte", 19, ByteBuilder().U8(0x81).Zeros(16).Take()},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedVersion = c.version;
    ByteReader reader(c.bytes);
    EXPECT_THROW(ReadWindowAction(nullptr, reader), DecodeError);
  }
}

}  // namespace
