/*
 * Decodes window task records and checks the members of CTaskKVXWindow, across the layouts that
 * LoadedVersion selects and over the rules for its action table. The fields carry distinct values,
 * so one read from the wrong place shows up in a later member or in the count of bytes left. All
 * tests but the one that checks action owners go through Decode, which sets the version before it
 * reads.
 */
#include "legacy/task_kvx_window.h"

#include <gtest/gtest.h>

#include "storage/loaded_version.h"
#include "tests/legacy/window_record.h"

namespace {

// Reports through rest how many bytes the record left unread, 0 when the layout matches. The
// window comes back by value, so callers must not count on its address being the one it was read
// at.
CTaskKVXWindow Decode(uint32_t version, const std::vector<uint8_t>& bytes, size_t* rest = nullptr) {
  LoadedVersion = version;
  ByteReader reader(bytes);
  CTaskKVXWindow window;
  window.Read(reader);
  if (rest) *rest = reader.Remaining();
  return window;
}

TEST(CTaskKVXWindow, EveryFieldLandsInItsMember) {
  // Starts at 1 so that the check for 0 passes only if Decode wrote the count.
  size_t rest = 1;
  CTaskKVXWindow w = Decode(40, WindowRecord(kModernWindow, -5), &rest);
  EXPECT_EQ(rest, 0u);
  EXPECT_EQ(w.int1, 101u);
  EXPECT_EQ(w.byte1, 2);
  EXPECT_EQ(w.byte2, 3);
  EXPECT_EQ(w.int2, 104u);
  EXPECT_EQ(w.int3, 105u);
  EXPECT_EQ(w.int4, -5);
  EXPECT_EQ(w.int5, 107u);
  EXPECT_EQ(w.int6, 108u);
  EXPECT_EQ(w.int7, 109u);
  EXPECT_EQ(w.int10, 110u);
  EXPECT_EQ(w.int11, 111u);
  EXPECT_EQ(w.int12, 112u);
  EXPECT_EQ(w.int13, 113u);
  EXPECT_EQ(w.text1, "first");
  EXPECT_EQ(w.text2, "second");
  EXPECT_EQ(w.text3, "third");
  EXPECT_EQ(w.int8, 114u);
  EXPECT_EQ(w.int9, 115u);
  EXPECT_EQ(w.derived1, 0u);
  for (const auto& slot : w.actions) EXPECT_FALSE(slot);
}

TEST(CTaskKVXWindow, LayoutEras) {
  struct Era {
    uint32_t version;
    WindowEra layout;
    float float1, float2, float3;
    const char* text2;
  };
  // Neighbouring versions mark each change. Up to 14 the first of four floats is float3, and
  // float1 and float2 stay 0; 15 has six floats and keeps the first three; from 16 there are just
  // three. The 8s are read and dropped. From 29 an int and text2 are stored, and the old text and
  // byte are gone.
  const Era eras[] = {
      {0, {{3.5f, 8, 8, 8}, false, true}, 0, 0, 3.5f, ""},
      {14, {{3.5f, 8, 8, 8}, false, true}, 0, 0, 3.5f, ""},
      {15, {{1.5f, 2.5f, 3.5f, 8, 8, 8}, false, true}, 1.5f, 2.5f, 3.5f, ""},
      {16, {{1.5f, 2.5f, 3.5f}, false, true}, 1.5f, 2.5f, 3.5f, ""},
      {28, {{1.5f, 2.5f, 3.5f}, false, true}, 1.5f, 2.5f, 3.5f, ""},
      {29, {{1.5f, 2.5f, 3.5f}, true, false}, 1.5f, 2.5f, 3.5f, "second"},
      {40, {{1.5f, 2.5f, 3.5f}, true, false}, 1.5f, 2.5f, 3.5f, "second"},
  };
  for (const Era& e : eras) {
    SCOPED_TRACE(e.version);
    size_t rest = 1;
    CTaskKVXWindow w = Decode(e.version, WindowRecord(e.layout, 4), &rest);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(w.float1, e.float1);
    EXPECT_EQ(w.float2, e.float2);
    EXPECT_EQ(w.float3, e.float3);
    EXPECT_EQ(w.int10, 110u);
    EXPECT_EQ(w.text2, e.text2);
    EXPECT_EQ(w.text3, "third");
    EXPECT_EQ(w.int9, 115u);
  }
}

TEST(CTaskKVXWindow, DerivedMembersSetOnlyWhenFirstAndThirdTextsAreEmpty) {
  struct Texts {
    const char *text1, *text2, *text3;
    uint32_t derived;
  };
  // Only text1 and text3 decide: the second row has text2 set and still gives 1, while a lone
  // text1 or text3 gives 0.
  const Texts cases[] = {
      {"", "", "", 1}, {"", "x", "", 1}, {"a", "", "", 0}, {"", "", "c", 0}, {"a", "b", "c", 0}};
  for (const Texts& t : cases) {
    SCOPED_TRACE(std::string(t.text1) + "|" + t.text2 + "|" + t.text3);
    CTaskKVXWindow w = Decode(40, WindowRecord(kModernWindow, 4, {0}, t.text1, t.text2, t.text3));
    EXPECT_EQ(w.derived1, t.derived);
    EXPECT_EQ(w.derived2, t.derived);
  }
}

TEST(CTaskKVXWindow, ActionsKeptOnlyAtTheirOwnPositionOrAtFive) {
  // Each entry uses up one position, the 0xFF marker and the unknown type 15 included. Rotate (3)
  // is therefore dropped at 2 and kept at 3, while position 5 takes a Wave (0x81) whose id does
  // not match. Dropped actions are still read in full, or the next type byte would be taken from
  // their fields.
  const std::vector<uint8_t> actions = ByteBuilder()
                                           .U8(8)
                                           .U8(0)
                                           .Zeros(36)  // 0: Move, kept
                                           .U8(0xFF)   // 1: empty marker
                                           .U8(3)
                                           .Zeros(28)  // 2: Rotate, dropped
                                           .U8(3)
                                           .Zeros(28)  // 3: Rotate, kept
                                           .U8(15)     // 4: no action
                                           .U8(0x81)
                                           .Zeros(17)  // 5: Wave, kept
                                           .U8(0x83)   // 6: Shutter, dropped
                                           .U8(7)
                                           .Zeros(41)  // 7: Flash, kept
                                           .Take();
  LoadedVersion = 40;
  ByteReader reader(ByteBuilder().Raw(WindowRecord(kModernWindow, 4, actions)).U8(0xAB).Take());
  // Read in place, not through Decode, because owner is compared with the window's own address
  // below.
  boost::shared_ptr<CTaskKVXWindow> w(new CTaskKVXWindow);
  w->Read(reader);
  EXPECT_EQ(reader.Remaining(), 1u);

  const uint32_t kEmpty = 0xFFFFFFFF;
  const uint32_t expected[17] = {0,      kEmpty, kEmpty, 3,      kEmpty, 0x81,
                                 kEmpty, 7,      kEmpty, kEmpty, kEmpty, kEmpty,
                                 kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
  for (size_t i = 0; i < 17; ++i) {
    SCOPED_TRACE(i);
    if (expected[i] == kEmpty) {
      EXPECT_FALSE(w->actions[i]);
    } else {
      ASSERT_TRUE(w->actions[i]);
      EXPECT_EQ(w->actions[i]->GetTypeId(), expected[i]);
      EXPECT_EQ(w->actions[i]->owner, w.get());
    }
  }
}

TEST(CTaskKVXWindow, PositionFiveTakesAnOrdinaryActionToo) {
  // Five markers fill positions 0 to 4, which puts a Move, id 0, at position 5.
  const std::vector<uint8_t> actions =
      ByteBuilder().U8(6).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0).Zeros(36).Take();
  CTaskKVXWindow w = Decode(40, WindowRecord(kModernWindow, 4, actions));
  ASSERT_TRUE(w.actions[5]);
  EXPECT_EQ(w.actions[5]->GetTypeId(), 0u);
}

TEST(CTaskKVXWindow, CustomDrawAtItsOwnIdPastTheTableIsReadAndDropped) {
  ByteBuilder list;
  list.U8(0x83);
  // The markers fill positions 0 to 0x80, so the Wave matches its own position but lies past the
  // 17 slots, where nothing may be stored.
  for (int i = 0; i < 0x81; ++i) list.U8(0xFF);
  list.U8(0x81).Zeros(17);  // position 0x81: a Wave, whose id is 0x81
  list.U8(0x83);            // position 0x82: a Shutter
  size_t rest = 1;
  CTaskKVXWindow w = Decode(40, WindowRecord(kModernWindow, 4, list.Take()), &rest);
  EXPECT_EQ(rest, 0u);
  for (const auto& slot : w.actions) EXPECT_FALSE(slot);
}

TEST(CTaskKVXWindow, EveryCutThrows) {
  // The Video sits at position 1 and is not kept, yet a cut inside it must throw all the same,
  // since its bytes are read.
  const std::vector<uint8_t> actions =
      ByteBuilder().U8(2).U8(0).Zeros(36).U8(8).Zeros(17).Str("clip").Zeros(8).Take();
  for (uint32_t version : {14u, 29u}) {
    const WindowEra era = version < 29 ? WindowEra{{1, 2, 3, 4}, false, true} : kModernWindow;
    const std::vector<uint8_t> full = WindowRecord(era, 4, actions);
    size_t rest = 1;
    Decode(version, full, &rest);
    ASSERT_EQ(rest, 0u);
    for (size_t length = 0; length < full.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "v" << version << " length " << length);
      EXPECT_THROW(Decode(version, std::vector<uint8_t>(full.begin(), full.begin() + length)),
                   DecodeError);
    }
  }
}

}  // namespace
