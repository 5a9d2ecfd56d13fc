/*
 * Checks that a list of strings is one run of bytes in which a zero byte closes each string, so an
 * empty string is a lone zero byte. A block appended with a count must hold exactly that many
 * closed strings, and a refused call leaves the list unchanged.
 */
#include "model/string_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_view_literals;

TEST(StringList, HoldsEachStringWithItsZeroByte) {
  StringList list{"", "ab", "\x82\xA0"};
  list.push_back("");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(std::vector<std::string_view>(list.begin(), list.end()),
            (std::vector<std::string_view>{"", "ab", "\x82\xA0", ""}));
  EXPECT_EQ(list.encoded(), "\0ab\0\x82\xA0\0\0"sv);

  StringList decoded;
  decoded.AppendEncoded("\0ab\0"sv, 2);
  decoded.AppendEncoded("\x82\xA0\0\0"sv, 2);
  EXPECT_EQ(decoded, list);
  EXPECT_NE(decoded, (StringList{"", "ab", "\x82\xA0"}));
  // The trailing empty string shows only as one more zero byte: a, 0, 0 against a, 0.
  EXPECT_NE((StringList{"a", ""}), (StringList{"a"}));

  decoded.clear();
  EXPECT_TRUE(decoded.empty());
  EXPECT_EQ(decoded.encoded(), "");
}

TEST(StringList, AppendEncodedRefusesABlockThatDoesNotMatchItsCount) {
  StringList list{"kept"};
  // In turn: the last string is not closed, two strings for a count of one, one string for a count
  // of three.
  EXPECT_THROW(list.AppendEncoded("a\0b"sv, 2), std::invalid_argument);
  EXPECT_THROW(list.AppendEncoded("a\0b\0"sv, 1), std::invalid_argument);
  EXPECT_THROW(list.AppendEncoded("a\0"sv, 3), std::invalid_argument);
  EXPECT_EQ(list, (StringList{"kept"}));
  list.AppendEncoded("", 0);
  EXPECT_EQ(list, (StringList{"kept"}));
  EXPECT_THROW(list.push_back("a\0b"sv), std::invalid_argument);  // the encoding cannot carry it
  EXPECT_EQ(list, (StringList{"kept"}));
}

}  // namespace
