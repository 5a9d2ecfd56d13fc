#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The flag sequences of a store kept as one block: each sequence as version
// 41 encodes it (a 32-bit count, then its flags eight to a byte, lowest bit
// first, the bits past the count clear), back to back. A sequence costs its
// encoding, where a std::vector<bool> costs 40 bytes and a heap block each;
// large saves hold hundreds of thousands of short sequences.
class FlagArrays {
 public:
  FlagArrays() = default;
  FlagArrays(std::initializer_list<std::vector<bool>> sequences);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  void push_back(const std::vector<bool>& flags);
  // Appends a sequence of count flags from their packed bytes, (count + 7) / 8
  // of them; bits past the count are dropped.
  void AppendPacked(uint32_t count, std::span<const uint8_t> packed);
  // Room for n more encoded bytes, so that appending them makes no copy.
  void Reserve(size_t n) { bytes_.reserve(bytes_.size() + n); }
  void clear();

  // Every sequence, unpacked, in order.
  std::vector<std::vector<bool>> Unpacked() const;

  // The sequences as version 41 encodes them, without their count.
  std::string_view encoded() const { return bytes_; }

  // The same sequences in the same order: the blocks and counts are equal.
  friend bool operator==(const FlagArrays&, const FlagArrays&) = default;

 private:
  std::string bytes_;
  size_t count_ = 0;
};
