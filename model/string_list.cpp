/*
 * Appends strings to one block in which a zero byte ends each, raising count_ by the number added.
 * Loose text and blocks are checked before anything is stored, while a StringBlock brings its own
 * count and is not scanned again.
 */
#include "model/string_list.h"

#include <algorithm>
#include <stdexcept>

StringList::StringList(std::initializer_list<std::string_view> strings) {
  for (std::string_view text : strings) push_back(text);
}

void StringList::push_back(std::string_view text) {
  // Stored as it is, "a\0b" would read back as two strings while count_ rose by one.
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("a string holds a zero byte");
  }
  bytes_.append(text);
  bytes_.push_back('\0');
  ++count_;
}

void StringList::AppendEncoded(std::string_view block, size_t count) {
  const bool closed = block.empty() || block.back() == '\0';
  if (!closed || static_cast<size_t>(std::count(block.begin(), block.end(), '\0')) != count) {
    throw std::invalid_argument("a block that does not hold its count of strings");
  }
  Append(block, count);
}

void StringList::AppendEncoded(const StringBlock& block) { Append(block.bytes(), block.count()); }

void StringList::Append(std::string_view block, size_t count) {
  bytes_.append(block);
  count_ += count;
}

void StringList::clear() { *this = StringList(); }
