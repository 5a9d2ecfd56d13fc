#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/string_list.h"
#include "storage/byte_reader.h"

// The integer arrays and string arrays of a store, each kind kept as one
// block: every array as version 41 encodes it (a 32-bit count, then its
// elements), back to back. An array costs its encoding, where a vector or a
// string list costs a header and a heap block each; large saves hold
// hundreds of thousands of short arrays. Their values are carried, never
// interpreted, so they stay encoded.

class IntArrays {
 public:
  IntArrays() = default;
  IntArrays(std::initializer_list<std::vector<uint32_t>> arrays);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  void push_back(const std::vector<uint32_t>& values);
  // Appends an array of count values from their little-endian bytes, 4 each.
  void AppendEncoded(uint32_t count, std::span<const uint8_t> values);
  // Room for n more encoded bytes, so that appending them makes no copy.
  void Reserve(size_t n) { bytes_.reserve(bytes_.size() + n); }
  void clear();

  // Every array, decoded, in order.
  std::vector<std::vector<uint32_t>> Unpacked() const;

  // The arrays as version 41 encodes them, without their count.
  std::string_view encoded() const { return bytes_; }

  friend bool operator==(const IntArrays&, const IntArrays&) = default;

 private:
  std::string bytes_;
  size_t count_ = 0;
};

class StringArrays {
 public:
  StringArrays() = default;
  StringArrays(std::initializer_list<StringList> arrays);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  void push_back(const StringList& strings);
  // Appends an array of count strings from block, each closed by its zero
  // byte, as ByteReader::ReadStringBlock returns them; throws
  // std::invalid_argument unless block is exactly that.
  void AppendEncoded(uint32_t count, std::string_view block);
  // The same for a block the reader has counted already.
  void AppendEncoded(const StringBlock& block);
  // Room for n more encoded bytes, so that appending them makes no copy.
  void Reserve(size_t n) { bytes_.reserve(bytes_.size() + n); }
  void clear();

  // Every array, in order.
  std::vector<StringList> Unpacked() const;

  // The arrays as version 41 encodes them, without their count.
  std::string_view encoded() const { return bytes_; }

  friend bool operator==(const StringArrays&, const StringArrays&) = default;

 private:
  // Appends a block already known to hold count strings.
  void Append(uint32_t count, std::string_view block);

  std::string bytes_;
  size_t count_ = 0;
};
