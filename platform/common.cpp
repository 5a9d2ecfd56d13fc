/*
 * Makes names for temporary files from a running 64-bit state, and recognises such names by
 * prefix, length and alphabet.
 */
#include "platform/common.h"

#include <algorithm>

namespace platform::common {

std::string NewTemporaryName(uint64_t unique) {
  static uint64_t state = 0;
  // The sum persists between calls, so calls given the same unique value normally still mix
  // different numbers.
  state += 0x9E3779B97F4A7C15ull ^ unique;
  uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  std::string name(kTemporaryPrefix);
  // Takes base-36 digits, lowest first: a mixed value of 37 would give "bbaaaa".
  for (size_t i = 0; i < kTemporaryRandomLength; ++i, mixed /= kTemporaryAlphabet.size()) {
    name += kTemporaryAlphabet[mixed % kTemporaryAlphabet.size()];
  }
  return name;
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) ||
      name.size() != kTemporaryPrefix.size() + kTemporaryRandomLength) {
    return false;
  }
  return std::all_of(name.begin() + kTemporaryPrefix.size(), name.end(), [](char c) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return kTemporaryAlphabet.find(lower) != std::string_view::npos;
  });
}

}  // namespace platform::common
