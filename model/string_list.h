#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// A sequence of byte strings kept as one block: each string's bytes and a
// zero byte, back to back as a store encodes them, and where each one ends.
// A string costs its bytes plus five, where a string object each costs 32
// and often a heap block; large saves hold about a million short strings.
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
    const_iterator(const StringList* list, size_t index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const StringList* list_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  StringList() = default;
  StringList(std::initializer_list<std::string_view> strings);

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(std::string_view text);
  // Appends the `count` strings of block, each closed by its zero byte, as
  // ByteReader::ReadStringBlock returns them.
  void AppendEncoded(std::string_view block, size_t count);
  void clear();

  // Every string followed by its zero byte: the strings as a store encodes
  // them.
  std::string_view encoded() const { return bytes_; }

  friend bool operator==(const StringList&, const StringList&) = default;

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;  // just past each string's zero byte
};
