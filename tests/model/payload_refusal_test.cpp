#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/save_state.h"
#include "platform/messages.h"

namespace {

TEST(PayloadRefusal, TheLoadersMessageFromTheHeadAlone) {
  struct Case {
    const char* label;
    std::vector<uint8_t> payload;
    const messages::Text* refusal;
  };
  const Case cases[] = {
      {"empty", {}, &messages::kLoadFailed},
      {"one byte: the reads throw", {0x05}, nullptr},
      {"other magic", {0x06, 0x00, 41, 0, 0, 0}, &messages::kNotASave},
      {"magic in the wrong order", {0x00, 0x05, 41, 0, 0, 0}, &messages::kNotASave},
      {"magic, version cut short: the reads throw", {0x05, 0x00, 41}, nullptr},
      {"version 0", {0x05, 0x00, 0, 0, 0, 0}, nullptr},
      {"version 41", {0x05, 0x00, 41, 0, 0, 0, 0xFF}, nullptr},
      {"version 42", {0x05, 0x00, 42, 0, 0, 0}, &messages::kNewerVersion},
      {"version 2^31", {0x05, 0x00, 0, 0, 0, 0x80}, &messages::kNewerVersion},
  };
  for (const Case& c : cases) {
    const ByteReader reader(c.payload);
    EXPECT_EQ(PayloadRefusal(reader), c.refusal) << c.label;
  }
}

TEST(PayloadRefusal, LooksFromTheReadersPosition) {
  ByteReader reader(std::vector<uint8_t>{0xAA, 0xBB, 0x05, 0x00, 42, 0, 0, 0});
  reader.Skip(2);
  EXPECT_EQ(PayloadRefusal(reader), &messages::kNewerVersion);
  reader.Skip(6);
  EXPECT_EQ(PayloadRefusal(reader), &messages::kLoadFailed);
}

}  // namespace
