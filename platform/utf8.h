#pragma once

#include <cstddef>
#include <string_view>

// One reading of UTF-8 for every layer: what the record keeps, what a
// terminal is shown and what a Windows call is given.
namespace platform {

// The character a UTF-8 sequence stands for and the sequence's length.
struct Utf8Char {
  char32_t code = 0;
  size_t length = 0;  // 0: no well-formed sequence starts there
};

// Whether U+D800 to U+DFFF count as characters. A Windows name may hold an
// unpaired one, and is carried as UTF-8 with it; text shown or recorded
// never holds one.
enum class Surrogates { kRefused, kAllowed };

// The character at the start of text, in its shortest form and at most
// U+10FFFF; length 0 when text is empty or starts with anything else.
Utf8Char FirstUtf8Char(std::string_view text, Surrogates surrogates = Surrogates::kRefused);

}  // namespace platform
