#include "storage/byte_reader.h"

#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "storage/coding.h"

namespace {

// Out of line and cold: the message is built only on a damaged save, and
// every read that inlines the check stays as small as the check itself.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowDecodeError(const char* what, size_t offset) {
  throw DecodeError(what, offset);
}

// Moves at just past the count-th zero byte before end; false, with at
// anywhere, when there are fewer. Stored strings are mostly short, so a whole
// array's strings are counted 16 bytes at a time rather than by a search call
// per string.
bool PastZeros(const char*& at, const char* end, uint32_t count) {
  if (count == 0) return true;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  while (end - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // One bit for each zero byte, taken lowest first.
    for (auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
         mask != 0; mask &= mask - 1) {
      if (--count == 0) {
        at += __builtin_ctz(mask) + 1;
        return true;
      }
    }
    at += 16;
  }
#endif
  for (; count > 0; --count) {
    const void* zero = at < end ? std::memchr(at, 0, static_cast<size_t>(end - at)) : nullptr;
    if (zero == nullptr) return false;
    at = static_cast<const char*>(zero) + 1;
  }
  return true;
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
  const char* next = begin;
  if (!PastZeros(next, begin + Remaining(), count)) {
    ThrowDecodeError("string without its zero byte", pos_);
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

void ByteReader::Rewind(size_t position) {
  if (position > pos_) throw std::invalid_argument("rewinding ahead of the reader");
  pos_ = position;
}
