#include "storage/byte_reader.h"

#include <cstring>

#include "storage/coding.h"

namespace {

// Out of line and cold: the message is built only on a damaged save, and
// every read that inlines the check stays as small as the check itself.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowDecodeError(const char* what, size_t offset) {
  throw DecodeError(what, offset);
}

}  // namespace

void ByteReader::Assign(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  pos_ = 0;
}

void ByteReader::Expect(uint64_t n) const {
  if (Remaining() < n) ThrowDecodeError("payload ends inside a value", pos_);
}

const uint8_t* ByteReader::Take(size_t width) {
  Expect(width);
  const uint8_t* p = bytes_.data() + pos_;
  pos_ += width;
  return p;
}

uint8_t ByteReader::ReadU8() { return *Take(1); }

int16_t ByteReader::ReadI16() {
  const uint8_t* p = Take(2);
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

uint32_t ByteReader::ReadU32() { return DecodeFixed32(Take(4)); }

float ByteReader::ReadF32() {
  uint32_t bits = ReadU32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Value64 ByteReader::ReadValue64() {
  const uint8_t* p = Take(8);
  return {DecodeFixed32(p), DecodeFixed32(p + 4)};
}

Block16 ByteReader::ReadBlock16() {
  const uint8_t* p = Take(16);
  return {DecodeFixed32(p), DecodeFixed32(p + 4), DecodeFixed32(p + 8), DecodeFixed32(p + 12)};
}

StringBlock ByteReader::ReadStringBlock(uint32_t count) {
  const char* begin = reinterpret_cast<const char*>(bytes_.data()) + pos_;
  const char* end = begin + Remaining();
  const char* next = begin;
  for (uint32_t i = 0; i < count; ++i) {
    const void* zero = next < end ? std::memchr(next, 0, static_cast<size_t>(end - next)) : nullptr;
    if (zero == nullptr) ThrowDecodeError("string without its zero byte", pos_);
    next = static_cast<const char*>(zero) + 1;
  }
  pos_ += static_cast<size_t>(next - begin);
  return {{begin, static_cast<size_t>(next - begin)}, count};
}

std::string ByteReader::ReadString() {
  const std::string_view string = ReadStringBlock(1).bytes();
  return std::string(string.substr(0, string.size() - 1));
}

std::span<const uint8_t> ByteReader::ReadBytes(size_t n) { return {Take(n), n}; }

void ByteReader::Skip(size_t n) { Take(n); }
