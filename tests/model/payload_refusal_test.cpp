/*
 * Checks which refusal PayloadRefusal reports from the two magic bytes and the little-endian
 * version behind them, without moving the reader. A head cut short gives kNone, leaving the error
 * to the later reads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/save_state.h"

namespace {

TEST(PayloadRefusal, TheLoadersRefusalFromTheHeadAlone) {
  struct Case {
    const char* label;
    std::vector<uint8_t> payload;
    LoadRefusal refusal;
  };
  const Case cases[] = {
      {"empty", {}, LoadRefusal::kEmpty},
      {"one byte: the reads throw", {0x05}, LoadRefusal::kNone},
      {"other magic", {0x06, 0x00, 41, 0, 0, 0}, LoadRefusal::kNotASave},
      {"magic in the wrong order", {0x00, 0x05, 41, 0, 0, 0}, LoadRefusal::kNotASave},
      {"magic, version cut short: the reads throw", {0x05, 0x00, 41}, LoadRefusal::kNone},
      {"version 0", {0x05, 0x00, 0, 0, 0, 0}, LoadRefusal::kNone},
      {"version 41", {0x05, 0x00, 41, 0, 0, 0, 0xFF}, LoadRefusal::kNone},
      {"version 42", {0x05, 0x00, 42, 0, 0, 0}, LoadRefusal::kNewer},
      {"version 2^31", {0x05, 0x00, 0, 0, 0, 0x80}, LoadRefusal::kNewer},
  };
  for (const Case& c : cases) {
    const ByteReader reader(c.payload);
    EXPECT_EQ(PayloadRefusal(reader), c.refusal) << c.label;
  }
}

TEST(PayloadRefusal, LooksFromTheReadersPosition) {
  ByteReader reader(std::vector<uint8_t>{0xAA, 0xBB, 0x05, 0x00, 42, 0, 0, 0});
  reader.Skip(2);
  EXPECT_EQ(PayloadRefusal(reader), LoadRefusal::kNewer);
  // Position 2 plus 6 is the end, which holds only if the call before did not advance the reader.
  reader.Skip(6);
  EXPECT_EQ(PayloadRefusal(reader), LoadRefusal::kEmpty);
}

}  // namespace
