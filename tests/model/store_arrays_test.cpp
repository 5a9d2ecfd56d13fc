/*
 * Checks that lists of integer arrays and of string arrays keep one flat encoding, in which each
 * array is a 4-byte little-endian count followed by its elements. Each test builds the same value
 * from whole arrays and again through AppendEncoded, then compares the two. Blocks that contradict
 * their count must throw and leave the value as it was.
 */
#include "model/store_arrays.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string Encoded(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(IntArrays, EachArrayIsItsCountAndItsValues) {
  const std::vector<std::vector<uint32_t>> arrays = {{}, {7}, {0xFFFFFFFE, 0x80000000}};
  const IntArrays built = {arrays[0], arrays[1], arrays[2]};
  EXPECT_EQ(built.size(), 3u);
  EXPECT_EQ(built.Unpacked(), arrays);
  // An empty array still takes its four count bytes, and 0xFFFFFFFE is stored lowest byte first,
  // as FE FF FF FF.
  EXPECT_EQ(built.encoded(), Encoded({0, 0, 0, 0, 1,    0,    0,    0,    7, 0, 0, 0,
                                      2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80}));

  IntArrays appended;
  appended.AppendEncoded(0, {});
  appended.AppendEncoded(1, Bytes{7, 0, 0, 0});
  appended.AppendEncoded(2, Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80});
  EXPECT_EQ(appended, built);
  EXPECT_NE(appended, (IntArrays{arrays[1], arrays[0], arrays[2]}));

  // Two integers need 8 bytes and this block has 4.
  EXPECT_THROW(appended.AppendEncoded(2, Bytes{1, 2, 3, 4}), std::invalid_argument);
  EXPECT_EQ(appended, built);
  appended.clear();
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(appended.encoded(), "");
}

TEST(StringArrays, EachArrayIsItsCountAndItsStrings) {
  const std::vector<StringList> arrays = {{}, {"", "ab"}, {"\xFF"}};
  const StringArrays built = {arrays[0], arrays[1], arrays[2]};
  EXPECT_EQ(built.size(), 3u);
  EXPECT_EQ(built.Unpacked(), arrays);
  // The length is given because the literal holds zero bytes: 4, then 4 + 1 + 3, then 4 + 2 make
  // 18.
  EXPECT_EQ(built.encoded(), std::string("\0\0\0\0\2\0\0\0\0ab\0\1\0\0\0\xFF\0", 18));

  StringArrays appended;
  appended.AppendEncoded(0, "");
  appended.AppendEncoded(2, std::string_view("\0ab\0", 4));
  appended.AppendEncoded(1, std::string_view("\xFF\0", 2));
  EXPECT_EQ(appended, built);

  // Blocks that are not their count of closed strings.
  for (const auto& [count, block] : {std::pair<uint32_t, std::string_view>{1, "ab"},
                                     {1, std::string_view("a\0b\0", 4)},
                                     {2, std::string_view("a\0", 2)}}) {
    EXPECT_THROW(appended.AppendEncoded(count, block), std::invalid_argument) << block;
  }
  EXPECT_EQ(appended, built);
  appended.clear();
  EXPECT_TRUE(appended.empty());
}

}  // namespace
