#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "storage/values.h"

// Takes the bytes that a writer hands on in pieces, in order.
class ByteSink {
 public:
  virtual void Take(std::span<const uint8_t> bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// Growable encoding buffer; every write appends little-endian bytes. Given a
// sink, it hands its bytes on whenever it holds a piece's worth, so that a
// long encoding is never held whole.
class ByteWriter {
 public:
  ByteWriter() = default;
  ByteWriter(ByteSink& sink, size_t pieceSize);

  void WriteU8(uint8_t value) {
    bytes_.push_back(value);
    Wrote();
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
  // Each value as WriteU32 writes it, in one pass.
  void WriteU32s(std::span<const uint32_t> values);

  // Room for n bytes in all, so that a writer whose size is known ahead
  // grows without copying what it holds.
  void Reserve(size_t n) { bytes_.reserve(n); }

  // Hands what the writer holds to its sink (nothing without one).
  void Flush();

  // What the writer holds: everything written, without a sink.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Wrote() {
    if (bytes_.size() >= pieceSize_) Flush();
  }

  std::vector<uint8_t> bytes_;
  ByteSink* sink_ = nullptr;
  size_t pieceSize_ = std::numeric_limits<size_t>::max();
};
