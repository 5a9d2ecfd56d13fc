/*
 * Checks the encoded form of flag sequences: a 4-byte little-endian count, then the flags packed
 * eight to a byte, one sequence behind the other. Sequences enter either packed or as vectors of
 * bool, and both ways must give equal objects.
 */
#include "model/flag_arrays.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Built from iterators, so zero bytes inside the encoding do not cut the string short.
std::string Encoded(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FlagArrays, EachSequenceIsItsCountAndPackedBits) {
  const struct {
    uint32_t count;
    Bytes packed;  // padding bits set where there are any
    // Padding is the high bits of the last byte and is cleared on append. With 9 flags the second
    // byte holds one, so 0xFF becomes 0x01.
    Bytes encoded;
  } cases[] = {
      {0, {}, {0, 0, 0, 0}},
      {1, {0xFF}, {1, 0, 0, 0, 0x01}},
      {7, {0xD5}, {7, 0, 0, 0, 0x55}},
      {8, {0x81}, {8, 0, 0, 0, 0x81}},
      {9, {0x81, 0xFF}, {9, 0, 0, 0, 0x81, 0x01}},
      {17, {0, 0, 0xFE}, {17, 0, 0, 0, 0, 0, 0}},
  };
  FlagArrays all;
  std::string allEncoded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    FlagArrays one;
    one.AppendPacked(c.count, c.packed);
    EXPECT_EQ(one.encoded(), Encoded(c.encoded));
    ASSERT_EQ(one.Unpacked().size(), 1u);
    const std::vector<bool> flags = one.Unpacked()[0];
    ASSERT_EQ(flags.size(), c.count);
    FlagArrays pushed;
    pushed.push_back(flags);
    EXPECT_EQ(pushed, one);
    all.AppendPacked(c.count, c.packed);
    allEncoded += Encoded(c.encoded);
  }
  // The sequence of zero flags counts as an element too.
  EXPECT_EQ(all.size(), std::size(cases));
  EXPECT_EQ(all.encoded(), allEncoded);
  all.clear();
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(all, FlagArrays{});
}

TEST(FlagArrays, SequencesKeepTheirOrderAndValues) {
  const std::vector<std::vector<bool>> sequences = {
      {}, {true, false, true}, std::vector<bool>(9, true), {false}};
  const FlagArrays flags = {sequences[0], sequences[1], sequences[2], sequences[3]};
  EXPECT_EQ(flags.Unpacked(), sequences);
  EXPECT_NE(flags, (FlagArrays{sequences[1], sequences[0], sequences[2], sequences[3]}));
}

TEST(FlagArrays, PackedBytesOfAnotherCountAreRefused) {
  FlagArrays flags;
  // Nine flags need two bytes and zero flags need none. A refused append must leave the object
  // unchanged.
  EXPECT_THROW(flags.AppendPacked(9, Bytes{0xFF}), std::invalid_argument);
  EXPECT_THROW(flags.AppendPacked(0, Bytes{0}), std::invalid_argument);
  EXPECT_TRUE(flags.empty());
  EXPECT_EQ(flags.encoded(), "");
}

}  // namespace
