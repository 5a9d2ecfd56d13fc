#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace samples {

// splitmix64: the same numbers on every platform and standard library,
// unlike the distributions of <random>.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t U32() { return static_cast<uint32_t>(Next() >> 32); }
  uint8_t U8() { return static_cast<uint8_t>(Next() >> 56); }
  // 0 to n - 1; n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T>
  T Pick(std::initializer_list<T> values) {
    return values.begin()[Below(static_cast<uint32_t>(values.size()))];
  }

  // Finite floats: mostly exact eighths, sometimes any finite bit pattern.
  float F32();
  // Bytes without a zero byte, about `typical` long: ASCII and two-byte
  // code page 932 characters.
  std::string Text(uint32_t typical);

 private:
  uint64_t state_;
};

}  // namespace samples
