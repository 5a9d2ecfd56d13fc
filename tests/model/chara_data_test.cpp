/*
 * Checks that character records stored in format versions 0 to 41 decode to the expected members
 * and are written back in the version 41 layout. Each case lays a sample out with CharaBytes,
 * reads it through DecodeChara and compares the result with an expectation built apart from the
 * decoder. Two further tests cover values the decoder changes on reading: int7 outside its range,
 * and old floats that become integers.
 */
#include "model/chara_data.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "tests/model/record_layouts.h"

namespace {

using namespace test_records;

// Encoded size with an empty stringValue, by format version.
size_t EmptyStringSize(uint32_t v) {
  // The steps follow the fields that come and go: version 4 adds 12 bytes, 6 adds 33 and 8 adds
  // 21; one 4-byte integer arrives at 23, another leaves at 37 and a third arrives at 40. The
  // empty string itself takes one byte.
  if (v <= 3) return 104;
  if (v <= 5) return 116;
  if (v <= 7) return 149;
  if (v <= 22) return 170;
  if (v <= 36) return 174;
  if (v <= 39) return 170;
  return 174;
}

TEST(CharaData, EveryVersionDecodesItsLayoutAndWritesVersion41) {
  for (const std::string text : {"", "chara"}) {
    for (uint32_t v = 0; v <= 41; ++v) {
      SCOPED_TRACE(testing::Message() << "version " << v << ", string \"" << text << "\"");
      const std::vector<uint8_t> bytes = CharaBytes(v, SampleChara(text));
      // A wrong size means the test's own layout is off, so the test stops before the decoder is
      // judged by it.
      ASSERT_EQ(bytes.size(), EmptyStringSize(v) + text.size());

      const CharaData decoded = DecodeChara(v, bytes);
      const CharaData expected = CharaAsDecoded(v, SampleChara(text));
      // The layout writer covers every member but int1, so equal bytes mean
      // equal members.
      EXPECT_EQ(CharaBytes(41, decoded), CharaBytes(41, expected));
      EXPECT_EQ(decoded.int1, expected.int1);
      EXPECT_EQ(Written(decoded), CharaBytes(41, expected));
      if (v == 41) {
        EXPECT_EQ(Written(decoded), bytes);
      }
    }
  }
}

TEST(CharaData, Int7OfFourOrMoreBecomesZero) {
  const struct {
    uint32_t read;
    uint32_t kept;
  } cases[] = {{0, 0}, {3, 3}, {4, 0}, {0x80000000, 0}, {0xFFFFFFFF, 0}};
  // Version 6 is the first to store int7, and 41 is the newest layout.
  for (uint32_t v : {6u, 41u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "version " << v << ", int7 " << c.read);
      CharaData sample = SampleChara();
      sample.int7 = c.read;
      const CharaData decoded = DecodeChara(v, CharaBytes(v, sample));
      EXPECT_EQ(decoded.int7, c.kept);
      EXPECT_EQ(decoded.byte2, sample.byte2);  // the clamp does not shift later fields
    }
  }
}

TEST(CharaData, OldFloatsTruncateTowardZeroAndSaturate) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::array<float, 3> read;
    std::array<int32_t, 3> kept;
  } cases[] = {
      {{2.75f, -2.75f, 0.5f}, {2, -2, 0}},
      {{0.9f, -0.9f, -0.0f}, {0, 0, 0}},
      // 2147483520 is the largest float below 2^31.
      {{2147483520.0f, 2147483648.0f, 3e9f}, {2147483520, kMax, kMax}},
      {{-2147483648.0f, -2147483904.0f, -3e9f}, {kMin, kMin, kMin}},
      {{kInf, -kInf, kNaN}, {kMax, kMin, 0}},
      {{kNaN, kInf, -kNaN}, {0, kMax, 0}},
  };
  // Versions 0 and 12 are the two ends of the range that stores these members as floats.
  for (uint32_t v : {0u, 12u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "version " << v << ", floats " << c.read[0] << " "
                                      << c.read[1] << " " << c.read[2]);
      const CharaData decoded = DecodeChara(v, CharaBytes(v, SampleChara(), c.read));
      EXPECT_EQ(decoded.int17, c.kept[0]);
      EXPECT_EQ(decoded.int18, c.kept[1]);
      EXPECT_EQ(decoded.int19, c.kept[2]);
    }
  }
}

}  // namespace
