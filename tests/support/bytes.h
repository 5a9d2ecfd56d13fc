#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the tests build their inputs from and compare the output with: bytes
// written value by value, and a status line as the platform prints it.

using Bytes = std::vector<uint8_t>;

// Appends values little-endian, as the save format stores them, without the
// codec under test; each step returns the derived builder, so that a builder
// with steps of its own chains through these too.
template <class Self>
class ByteChain {
 public:
  Self& U8(uint8_t v) {
    bytes_.push_back(v);
    return self();
  }
  Self& I16(int16_t v) { return Little(static_cast<uint16_t>(v), 2); }
  Self& U32(uint32_t v) { return Little(v, 4); }
  Self& F32(float v) { return Little(std::bit_cast<uint32_t>(v), 4); }
  // The bytes and one zero byte.
  Self& Str(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return U8(0);
  }
  Self& Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return self();
  }
  // A string read that starts among zero bytes ends at once, so a fixed field
  // read short or long moves where a record ends.
  Self& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return self();
  }
  // A value whose width is the version's: 16 bits up to version 40, 32 bits
  // from 41. That is every count of a variable store, and the store map and
  // event list counts, the store keys and int8 of a save.
  Self& Count(uint32_t n) { return Little(n, shortCounts_ ? 2 : 4); }
  Bytes Take() { return std::move(bytes_); }

 protected:
  ByteChain() = default;
  explicit ByteChain(uint32_t version) : shortCounts_(version < 41) {}

 private:
  Self& self() { return static_cast<Self&>(*this); }
  Self& Little(uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return self();
  }

  Bytes bytes_;
  bool shortCounts_ = false;
};

class ByteBuilder : public ByteChain<ByteBuilder> {
 public:
  ByteBuilder() = default;
  // Count() in the width of that format version.
  explicit ByteBuilder(uint32_t version) : ByteChain(version) {}
};

inline Bytes U32(uint32_t value) { return ByteBuilder().U32(value).Take(); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  ByteBuilder all;
  for (const Bytes& part : parts) all.Raw(part);
  return all.Take();
}
