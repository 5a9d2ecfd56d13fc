/*
 * Keeps many flag sequences in one byte string. A sequence is a 32-bit count followed by its
 * flags, eight to a byte with the lowest bit first. push_back packs and hands over to
 * AppendPacked; Unpacked walks the string by those counts.
 */
#include "model/flag_arrays.h"

#include <stdexcept>

#include "storage/coding.h"

FlagArrays::FlagArrays(std::initializer_list<std::vector<bool>> sequences) {
  for (const std::vector<bool>& flags : sequences) push_back(flags);
}

void FlagArrays::push_back(const std::vector<bool>& flags) {
  std::vector<uint8_t> packed((flags.size() + 7) / 8);
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) packed[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  AppendPacked(static_cast<uint32_t>(flags.size()), packed);
}

void FlagArrays::AppendPacked(uint32_t count, std::span<const uint8_t> packed) {
  // Widened to 64 bits so that adding 7 cannot wrap for counts near the 32-bit limit.
  if (packed.size() != (uint64_t{count} + 7) / 8) {
    throw std::invalid_argument("packed flags of another count");
  }
  char length[4];
  EncodeFixed32(reinterpret_cast<uint8_t*>(length), count);
  bytes_.append(length, sizeof length);
  bytes_.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  // Clears the unused high bits, so equal flags give equal bytes: 11 flags leave 3 in the last
  // byte, mask 7.
  if (count % 8 != 0) bytes_.back() = static_cast<char>(packed.back() & ((1u << (count % 8)) - 1));
  ++count_;
}

void FlagArrays::clear() { *this = FlagArrays(); }

std::vector<std::vector<bool>> FlagArrays::Unpacked() const {
  std::vector<std::vector<bool>> sequences;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes_.data());
  for (size_t i = 0; i < count_; ++i) {
    const uint32_t count = DecodeFixed32(at);
    at += 4;
    std::vector<bool>& flags = sequences.emplace_back(count);
    for (uint32_t f = 0; f < count; ++f) flags[f] = (at[f / 8] >> (f % 8)) & 1;
    at += (uint64_t{count} + 7) / 8;
  }
  return sequences;
}
