/*
 * Checks how platform::FirstUtf8Char reads the first character of a text: its code point and its
 * length in bytes, where a length of 0 means that no well-formed character starts there. The first
 * test covers the default strict reading, the second the option that lets surrogates through.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::FirstUtf8Char;
using platform::Surrogates;

TEST(FirstUtf8Char, TakesOnlyWellFormedShortestSequences) {
  struct Case {
    std::string text;
    char32_t code;
    size_t length;  // 0: none
  };
  const Case cases[] = {
      {"", 0, 0},
      {"ab", U'a', 1},
      {"\xC3\xA9x", U'\u00E9', 2},
      {"\xE3\x82\xBB", U'\u30BB', 3},
      {"\xED\x9F\xBF", U'\uD7FF', 3},  // just below the surrogates
      {"\xF0\x9F\x8E\xAE", U'\U0001F3AE', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xC0\xAF", 0, 0},          // overlong, two bytes
      {"\xE0\x9F\xBF", 0, 0},      // overlong, three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong, four bytes
      {"\x80", 0, 0},              // a continuation byte first
      {"\xFF", 0, 0},
      {"\xE3\x82", 0, 0},   // cut short
      {"\xE3\x82!", 0, 0},  // broken off
      {"\xED\xA0\x80", 0, 0},
  };
  for (const Case& c : cases) {
    const platform::Utf8Char got = FirstUtf8Char(c.text);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.text);
    // With no character expected, only the length is checked; code is left out of the comparison.
    if (c.length != 0) {
      EXPECT_EQ(got.code, c.code) << testing::PrintToString(c.text);
    }
  }
}

TEST(FirstUtf8Char, SurrogatesOnlyWhereAllowed) {
  for (const std::string text : {"\xED\xA0\x80", "\xED\xBF\xBF"}) {
    EXPECT_EQ(FirstUtf8Char(text).length, 0u);
    EXPECT_EQ(FirstUtf8Char(text, Surrogates::kAllowed).length, 3u);
  }
  // The two ends of the surrogate range. ED A0 80 carries the bits D, 20 and 00 (hex), giving
  // 0xD000 + 0x800 = 0xD800.
  EXPECT_EQ(FirstUtf8Char("\xED\xA0\x80", Surrogates::kAllowed).code, char32_t{0xD800});
  EXPECT_EQ(FirstUtf8Char("\xED\xBF\xBF", Surrogates::kAllowed).code, char32_t{0xDFFF});
  // Only the surrogates: the other limits stay.
  EXPECT_EQ(FirstUtf8Char("\xC0\xAF", Surrogates::kAllowed).length, 0u);
  EXPECT_EQ(FirstUtf8Char("\xF4\x90\x80\x80", Surrogates::kAllowed).length, 0u);
}

}  // namespace
