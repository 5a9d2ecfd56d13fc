/*
 * Decodes the first UTF-8 sequence of a text: the lead byte sets the length, and malformed input
 * gives length 0.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

Utf8Char FirstUtf8Char(std::string_view text, Surrogates surrogates) {
  if (text.empty()) return {};
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  // Keeps the lead's payload bits: E3 & 0x0F leaves 3, and 81 82 after it make 0x3042.
  char32_t code = lead & (0x3Fu >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // E0 80 80 gives 0, below 0x800, and is refused as overlong; F4 90 80 80 gives 0x110000, too
  // high.
  if (code < lowest || code > 0x10FFFF || (surrogate && surrogates == Surrogates::kRefused)) {
    return {};
  }
  return {code, length};
}

}  // namespace platform
