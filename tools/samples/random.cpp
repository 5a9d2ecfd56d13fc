/*
 * Draws test floats and strings that mix ordinary values with rare and awkward ones.
 */
#include "tools/samples/random.h"

#include <cstring>

namespace samples {

float Random::F32() {
  // Eighths from -1250 to 1250, all exact in a float.
  if (Chance(85)) return static_cast<float>(static_cast<int32_t>(Below(20001)) - 10000) / 8.0f;
  if (Chance(30)) return Pick({-0.0f, 0.0f, 16.0f});
  uint32_t bits = U32();
  // Clearing the lowest exponent bit turns exponent 255 into 254, which is finite.
  if ((bits & 0x7F800000u) == 0x7F800000u) bits &= ~0x00800000u;  // no NaN or infinity
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string Random::Text(uint32_t typical) {
  std::string text;
  const uint32_t length = Below(2 * typical + 1);
  // A two-byte character may take the text one byte past length.
  while (text.size() < length) {
    const uint32_t kind = Below(10);
    if (kind < 6) {
      text.push_back(static_cast<char>(0x20 + Below(0x5F)));
    } else if (kind < 9) {
      text.push_back(static_cast<char>(0x81 + Below(0x1F)));
      // Trail bytes run from 0x40 to 0xFC without 0x7F, as in Shift-JIS.
      const uint32_t trail = 0x40 + Below(0xBC);
      text.push_back(static_cast<char>(trail < 0x7F ? trail : trail + 1));
    } else {
      // May be a lead byte with no trail of its own; zero never occurs.
      text.push_back(static_cast<char>(1 + Below(255)));
    }
  }
  return text;
}

}  // namespace samples
