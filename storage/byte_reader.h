#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/values.h"

// `count` strings back to back, each closed by its zero byte, as
// ByteReader::ReadStringBlock found them in its payload (and valid while the
// reader holds it). Only the reader makes one, so the count is known to match.
class StringBlock {
 public:
  std::string_view bytes() const { return bytes_; }
  uint32_t count() const { return count_; }

 private:
  friend class ByteReader;
  StringBlock(std::string_view bytes, uint32_t count) : bytes_(bytes), count_(count) {}

  std::string_view bytes_;
  uint32_t count_;
};

// Cursor over a decoded payload. Every read checks the bytes left first and
// throws DecodeError without moving when they do not suffice; this is the one
// place where the end of a payload is detected.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Takes a new payload and rewinds to its start.
  void Assign(std::vector<uint8_t> bytes);

  uint8_t ReadU8();
  // The raw 16 bits; each caller widens them as signed or unsigned.
  int16_t ReadI16();
  uint32_t ReadU32();
  float ReadF32();
  Value64 ReadValue64();
  Block16 ReadBlock16();
  // Bytes up to the next zero byte; the zero byte is consumed.
  std::string ReadString();
  // `count` strings back to back, each with its zero byte; throws
  // DecodeError without moving unless all of them end inside the payload.
  StringBlock ReadStringBlock(uint32_t count);
  // The next n bytes as a view into the payload (valid while the reader
  // holds it).
  std::span<const uint8_t> ReadBytes(size_t n);
  // Moves on n bytes without looking at them.
  void Skip(size_t n);
  // Returns to a position read before, so that a decoder can read ahead to
  // size what it then reads for good.
  void Rewind(size_t position);

  // Throws DecodeError unless at least n bytes are left. Decoders call it
  // before making storage for a count, so a damaged count cannot claim
  // more memory than the payload could ever fill.
  void Expect(uint64_t n) const;

  bool AtEnd() const { return pos_ == bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - pos_; }
  size_t Position() const { return pos_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  const uint8_t* Take(size_t width);

  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};
