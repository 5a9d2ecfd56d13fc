#pragma once

#include <cstdint>
#include <stdexcept>

// Fixed-size values that saves carry unchanged and never interpret.
struct Value64 {
  uint32_t first = 0;
  uint32_t second = 0;
  friend bool operator==(const Value64&, const Value64&) = default;
};

struct Block16 {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  uint32_t w3 = 0;
  friend bool operator==(const Block16&, const Block16&) = default;
};

// A payload shorter than its own fields say, or a value no class can stand
// for. The text is for developers only; users see the driver's own message.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
