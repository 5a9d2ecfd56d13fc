#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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
// offset is where in the payload the failing read began, so that a damaged
// save can be told apart from another and looked at.
class DecodeError : public std::runtime_error {
 public:
  DecodeError(const std::string& what, uint64_t offset)
      : std::runtime_error(what + " at payload offset " + std::to_string(offset)),
        offset_(offset) {}
  uint64_t offset() const noexcept { return offset_; }

 private:
  uint64_t offset_;
};
