#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "storage/values.h"

// Growable encoding buffer; every write appends little-endian bytes.
class ByteWriter {
 public:
  using Sink = std::function<void(std::span<const uint8_t>)>;

  ByteWriter() = default;
  // A writer that hands what it holds on to sink as soon as chunkSize bytes
  // have gathered, so that a long encoding is never held whole; Flush hands
  // on the rest.
  ByteWriter(Sink sink, size_t chunkSize);

  void WriteU8(uint8_t value) {
    bytes_.push_back(value);
    Spill();
  }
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

  // Hands the bytes held on to the sink, if there is one.
  void Flush();

  // The bytes held: all that was written, unless a sink took some.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Spill() {
    if (bytes_.size() >= spillAt_) Flush();
  }

  std::vector<uint8_t> bytes_;
  Sink sink_;
  size_t spillAt_ = std::numeric_limits<size_t>::max();
};
