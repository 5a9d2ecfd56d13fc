#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "storage/byte_reader.h"

// A sequence of byte strings kept as one block: each string's bytes and a
// zero byte, back to back, exactly as a store encodes them. A string costs
// its bytes plus one, where a string object each costs 32 and often a heap
// block; large saves hold millions of short strings. Strings never hold a
// zero byte, which the encoding could not carry.
class StringList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    explicit const_iterator(const char* at) : at_(at) {}
    std::string_view operator*() const { return std::string_view(at_); }  // up to its zero byte
    const_iterator& operator++() {
      at_ += std::string_view(at_).size() + 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const char* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  StringList() = default;
  StringList(std::initializer_list<std::string_view> strings);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const_iterator begin() const { return const_iterator(bytes_.data()); }
  const_iterator end() const { return const_iterator(bytes_.data() + bytes_.size()); }

  // Throws std::invalid_argument for a string that holds a zero byte.
  void push_back(std::string_view text);
  // Appends the `count` strings of block, each closed by its zero byte, as
  // ByteReader::ReadStringBlock returns them; throws std::invalid_argument
  // unless block is exactly that.
  void AppendEncoded(std::string_view block, size_t count);
  // The same for a block the reader has counted already.
  void AppendEncoded(const StringBlock& block);
  void clear();

  // Every string followed by its zero byte: the strings as a store encodes
  // them.
  std::string_view encoded() const { return bytes_; }

  // The same strings in the same order: the blocks and counts are equal.
  friend bool operator==(const StringList&, const StringList&) = default;

 private:
  // Appends a block already known to hold count strings.
  void Append(std::string_view block, size_t count);

  std::string bytes_;
  size_t count_ = 0;
};
