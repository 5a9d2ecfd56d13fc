/*
 * Builds and unpacks the blocks that hold a store's integer arrays and string arrays. Each append
 * adds a 4-byte count and the elements to bytes_ and raises count_ by one. These must stay in
 * step, because Unpacked finds its way through the block by count_ and the stored counts alone.
 */
#include "model/store_arrays.h"

#include <algorithm>
#include <stdexcept>

#include "storage/coding.h"

namespace {

void AppendCount(std::string& bytes, uint32_t count) {
  uint8_t le[4];
  EncodeFixed32(le, count);
  bytes.append(reinterpret_cast<const char*>(le), sizeof le);
}

uint32_t CountAt(const char* at) { return DecodeFixed32(reinterpret_cast<const uint8_t*>(at)); }

}  // namespace

IntArrays::IntArrays(std::initializer_list<std::vector<uint32_t>> arrays) {
  for (const std::vector<uint32_t>& values : arrays) push_back(values);
}

// Encodes the values first, then appends them with their count: {1, 2} adds 12 bytes, 4 for the
// count and 8 for the values.
void IntArrays::push_back(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> encoded(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) EncodeFixed32(encoded.data() + 4 * i, values[i]);
  AppendEncoded(static_cast<uint32_t>(values.size()), encoded);
}

void IntArrays::AppendEncoded(uint32_t count, std::span<const uint8_t> values) {
  // Compared in 64 bits, since a count of 0x40000000 would wrap to 0 and match an empty span. The
  // throw comes before the block is touched.
  if (values.size() != uint64_t{count} * 4) throw std::invalid_argument("values of another count");
  AppendCount(bytes_, count);
  bytes_.append(reinterpret_cast<const char*>(values.data()), values.size());
  ++count_;
}

void IntArrays::clear() { *this = IntArrays(); }

std::vector<std::vector<uint32_t>> IntArrays::Unpacked() const {
  std::vector<std::vector<uint32_t>> arrays;
  const char* at = bytes_.data();
  for (size_t i = 0; i < count_; ++i) {
    std::vector<uint32_t>& values = arrays.emplace_back(CountAt(at));
    at += 4;
    for (uint32_t& value : values) {
      value = CountAt(at);
      at += 4;
    }
  }
  return arrays;
}

StringArrays::StringArrays(std::initializer_list<StringList> arrays) {
  for (const StringList& strings : arrays) push_back(strings);
}

void StringArrays::push_back(const StringList& strings) {
  AppendEncoded(static_cast<uint32_t>(strings.size()), strings.encoded());
}

void StringArrays::AppendEncoded(uint32_t count, std::string_view block) {
  // Counting zero bytes is not enough: "a\0b" holds one, but its open tail would run into the
  // count of the next array. An empty block passes only with count 0.
  const bool closed = block.empty() || block.back() == '\0';
  if (!closed || static_cast<size_t>(std::count(block.begin(), block.end(), '\0')) != count) {
    throw std::invalid_argument("a block that does not hold its count of strings");
  }
  Append(count, block);
}

void StringArrays::AppendEncoded(const StringBlock& block) { Append(block.count(), block.bytes()); }

void StringArrays::Append(uint32_t count, std::string_view block) {
  AppendCount(bytes_, count);
  bytes_.append(block);
  ++count_;
}

void StringArrays::clear() { *this = StringArrays(); }

std::vector<StringList> StringArrays::Unpacked() const {
  std::vector<StringList> arrays;
  const char* at = bytes_.data();
  for (size_t i = 0; i < count_; ++i) {
    const uint32_t count = CountAt(at);
    at += 4;
    StringList& strings = arrays.emplace_back();
    for (uint32_t s = 0; s < count; ++s) {
      // The view ends at the next zero byte, and the step of size + 1 passes it, so an empty
      // string still advances by one byte.
      const std::string_view text(at);
      strings.push_back(text);
      at += text.size() + 1;
    }
  }
  return arrays;
}
