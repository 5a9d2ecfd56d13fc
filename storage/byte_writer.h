#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/values.h"

// Growable encoding buffer; every write appends little-endian bytes.
class ByteWriter {
 public:
  void WriteU8(uint8_t value) { bytes_.push_back(value); }
  void WriteI16(int16_t value);
  void WriteU32(uint32_t value);
  void WriteF32(float value);
  void WriteValue64(const Value64& value);
  void WriteBlock16(const Block16& value);
  // The bytes and one zero byte; strings never hold a zero byte themselves.
  void WriteString(std::string_view text);
  // The bytes as they are.
  void WriteBytes(std::string_view bytes);

  // Room for n bytes in all, so that a writer whose size is known ahead
  // grows without copying what it holds.
  void Reserve(size_t n) { bytes_.reserve(n); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};
