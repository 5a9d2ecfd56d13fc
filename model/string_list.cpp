#include "model/string_list.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Offsets are 32 bits: a payload, and so every list decoded from it, stays
// below 4 GiB.
void CheckLength(size_t bytes) {
  if (bytes > std::numeric_limits<uint32_t>::max()) throw std::length_error("string list too long");
}

}  // namespace

StringList::StringList(std::initializer_list<std::string_view> strings) {
  for (std::string_view text : strings) push_back(text);
}

std::string_view StringList::operator[](size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - 1 - begin);
}

void StringList::push_back(std::string_view text) {
  CheckLength(bytes_.size() + text.size() + 1);
  bytes_.append(text);
  bytes_.push_back('\0');
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

void StringList::AppendEncoded(std::string_view block, size_t count) {
  CheckLength(bytes_.size() + block.size());
  const size_t base = bytes_.size();
  std::vector<uint32_t> ends;
  ends.reserve(count);
  const char* data = block.data();
  size_t next = 0;
  for (size_t i = 0; i < count; ++i) {
    const void* zero =
        next < block.size() ? std::memchr(data + next, 0, block.size() - next) : nullptr;
    if (zero == nullptr) throw std::invalid_argument("fewer strings than counted");
    next = static_cast<const char*>(zero) - data + 1;
    ends.push_back(static_cast<uint32_t>(base + next));
  }
  if (next != block.size()) throw std::invalid_argument("bytes after the last string");
  bytes_.append(block);
  if (ends_.empty()) {
    ends_ = std::move(ends);
  } else {
    ends_.insert(ends_.end(), ends.begin(), ends.end());
  }
}

void StringList::clear() { *this = StringList(); }
