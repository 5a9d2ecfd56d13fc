/*
 * Checks how payload bytes are decoded and encoded as little-endian numbers and zero-terminated
 * strings. The reader tests step through short hand-written payloads and look at the position
 * after each failed read, because a caller relies on a refused read consuming nothing. The writer
 * tests compare the output with byte lists spelled out by hand, and then compare output handed to
 * a sink in pieces with the same output kept whole. The last test joins both directions, sending
 * float bits through the reader and back out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "storage/byte_reader.h"
#include "storage/byte_writer.h"

namespace {

ByteReader Reader(std::vector<uint8_t> bytes) { return ByteReader(std::move(bytes)); }

TEST(ByteReader, FixedWidthReadPastEndThrowsAndLeavesPosition) {
  auto r = Reader({1, 2, 3, 4, 5, 6, 7});
  r.ReadU32();
  // Three of the seven bytes are left, so each request for four or more must fail as a whole. The
  // I16 and U8 reads further down then use up exactly those three, 5 and 6 giving 0x0605.
  EXPECT_THROW(r.ReadU32(), DecodeError);
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_THROW(r.ReadValue64(), DecodeError);
  EXPECT_THROW(r.ReadBlock16(), DecodeError);
  EXPECT_THROW(r.Skip(4), DecodeError);
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_EQ(r.ReadI16(), 0x0605);
  EXPECT_EQ(r.ReadU8(), 7);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.ReadU8(), DecodeError);
}

// The offset is where the read that failed began.
TEST(ByteReader, DecodeErrorCarriesThePayloadOffset) {
  auto r = Reader({1, 2, 3, 4, 5, 'a', 'b'});
  r.ReadU32();
  try {
    r.ReadU32();
    FAIL() << "no DecodeError";
  } catch (const DecodeError& error) {
    EXPECT_EQ(error.offset(), 4u);
  }
  r.ReadU8();
  try {
    // The string starts at 5 and runs out of bytes at 7; the error must name 5.
    r.ReadString();
    FAIL() << "no DecodeError";
  } catch (const DecodeError& error) {
    EXPECT_EQ(error.offset(), 5u);
  }
}

TEST(ByteReader, Strings) {
  auto r = Reader({0x61, 0x62, 0x63, 0x00, 0x00, 0x61, 0x62, 0x63});
  EXPECT_EQ(r.ReadString(), "abc");
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.Position(), 5u);
  EXPECT_THROW(r.ReadString(), DecodeError);  // no zero byte before the end
  EXPECT_EQ(r.Position(), 5u);
  auto empty = Reader({});
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_THROW(empty.ReadString(), DecodeError);
}

TEST(ByteReader, StringBlockIsAllOrNothing) {
  auto r = Reader({0x61, 0x00, 0x00, 0x62, 0x63, 0x00, 0x64});
  EXPECT_THROW(r.ReadStringBlock(4), DecodeError);  // the fourth has no zero byte
  EXPECT_EQ(r.Position(), 0u);
  EXPECT_EQ(r.ReadStringBlock(0).bytes(), "");
  const StringBlock three = r.ReadStringBlock(3);
  // The length 6 is given because the text holds zero bytes, and a view made from the bare literal
  // would stop after "a". The three strings are "a", "" and "bc", each with its terminator kept.
  EXPECT_EQ(three.bytes(), std::string_view("a\0\0bc\0", 6));
  EXPECT_EQ(three.count(), 3u);
  EXPECT_EQ(r.Position(), 6u);
  EXPECT_THROW(r.ReadStringBlock(1), DecodeError);
  EXPECT_EQ(r.Position(), 6u);
}

// The block ends just past its count-th zero byte wherever that falls: inside
// a 16-byte step, at its edge, in the tail or at the payload's very end.
TEST(ByteReader, StringBlockEndsAtItsLastZeroByte) {
  uint32_t seed = 12345;
  // A fixed seed gives the same payloads on every run, so a failing trial number can be
  // reproduced. The result lies in 0 to below - 1, and below must not be zero.
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;  // past each zero byte
    const uint32_t strings = next(40);
    // Every third trial allows strings of up to 69 bytes, which span several 16-byte steps; the
    // others stop at 11, so that one step can hold several zero bytes.
    const uint32_t longest = trial % 3 == 0 ? 70 : 12;
    for (uint32_t i = 0; i < strings; ++i) {
      // Adding 1 keeps the filler in 1 to 255, so the only zero bytes are the terminators recorded
      // in ends.
      for (uint32_t n = next(longest); n > 0; --n)
        bytes.push_back(static_cast<uint8_t>(1 + next(255)));
      bytes.push_back(0);
      ends.push_back(bytes.size());
    }
    // Up to 19 bytes without a terminator follow; when there are none, the last string ends the
    // payload.
    for (uint32_t n = next(20); n > 0; --n) bytes.push_back(static_cast<uint8_t>(1 + next(255)));
    for (uint32_t count = 0; count <= strings; ++count) {
      auto r = Reader(bytes);
      const size_t end = count == 0 ? 0 : ends[count - 1];
      ASSERT_EQ(r.ReadStringBlock(count).bytes().size(), end) << trial << " " << count;
      ASSERT_EQ(r.Position(), end);
    }
    auto r = Reader(bytes);
    EXPECT_THROW(r.ReadStringBlock(strings + 1), DecodeError) << trial;
    EXPECT_EQ(r.Position(), 0u);
  }
}

TEST(ByteReader, RewindsOnlyToWhereItHasBeen) {
  auto r = Reader({1, 0, 0, 0, 2, 0, 0, 0});
  r.ReadU32();
  const size_t mark = r.Position();
  EXPECT_EQ(r.ReadU32(), 2u);
  r.Rewind(mark);
  EXPECT_EQ(r.ReadU32(), 2u);
  r.Rewind(0);
  // Position is 0 by now, so 5 lies ahead and is refused, although earlier reads had got as far as
  // 8.
  EXPECT_THROW(r.Rewind(5), std::invalid_argument);
  EXPECT_EQ(r.Position(), 0u);
}

TEST(ByteReader, I16WidensBothWays) {
  auto r = Reader({0xFF, 0xFF});
  int16_t v = r.ReadI16();
  EXPECT_EQ(static_cast<int32_t>(v), -1);
  // Going through int32_t extends the sign and gives 4294967295, while a cast to uint16_t keeps
  // just the 16 bits and gives 65535.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(v)), 4294967295u);
  EXPECT_EQ(static_cast<uint16_t>(v), 65535);
}

TEST(ByteReader, LittleEndianValues) {
  auto r = Reader({1, 0, 0, 0, 2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 1, 0,
                   0, 0, 2, 0, 0, 0, 3, 0, 0,    0,    4,    0,    0, 0});
  EXPECT_EQ(r.ReadValue64(), (Value64{1, 2}));
  EXPECT_EQ(r.ReadU32(), 0x12345678u);
  EXPECT_EQ(r.ReadBlock16(), (Block16{1, 2, 3, 4}));
  ByteWriter w;
  w.WriteValue64({1, 2});
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(ByteReader, ExpectChecksWithoutMoving) {
  auto r = Reader({1, 2, 3});
  EXPECT_NO_THROW(r.Expect(3));
  EXPECT_THROW(r.Expect(4), DecodeError);
  EXPECT_THROW(r.Expect(UINT64_MAX), DecodeError);
  EXPECT_EQ(r.Position(), 0u);
}

TEST(ByteWriter, WritesEveryWidthLittleEndian) {
  ByteWriter w;
  w.WriteU8(0xAB);
  w.WriteI16(5);
  w.WriteI16(-2);
  w.WriteU32(0xDEADBEEF);
  w.WriteBlock16({1, 2, 3, 0xFFFFFFFF});
  // An empty string still writes its terminator, the single 0 before 0x61 in the expected bytes.
  w.WriteString("");
  w.WriteString("ab");
  const std::vector<uint8_t> want = {0xAB, 5,    0,    0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 1,
                                     0,    0,    0,    2,    0,    0,    0,    3,    0,    0,
                                     0,    0xFF, 0xFF, 0xFF, 0xFF, 0,    0x61, 0x62, 0};
  EXPECT_EQ(w.bytes(), want);
}

// Writes one of each kind, some longer than a piece.
void WriteMix(ByteWriter& w) {
  // Eleven words are 44 bytes, so with a piece size of 16 this one write has to be split over
  // several pieces.
  const std::vector<uint32_t> words = {1, 0xFFFFFFFF, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  w.WriteU8(0xAB);
  w.WriteI16(-2);
  w.WriteU32s(words);
  w.WriteString("some text");
  w.WriteBytes(std::string(40, 'x'));
  w.WriteU32s({});
  w.WriteBlock16({1, 2, 3, 4});
  w.WriteU32(0xDEADBEEF);
  w.WriteU32s(words);
}

// Copies each span into a vector of its own, which keeps the piece boundaries visible and leaves
// nothing pointing at the writer's memory.
struct Pieces final : ByteSink {
  std::vector<std::vector<uint8_t>> pieces;
  void Take(std::span<const uint8_t> bytes) override {
    pieces.emplace_back(bytes.begin(), bytes.end());
  }
};

TEST(ByteWriter, WithASinkHandsOnTheSameBytesInPieces) {
  ByteWriter whole;
  WriteMix(whole);
  std::vector<uint8_t> words;
  for (uint32_t w : {1u, 0xFFFFFFFFu, 3u}) {
    // Shifting builds the expected bytes without the writer and regardless of the host's byte
    // order.
    for (int i = 0; i < 4; ++i) words.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  // The U8 and the I16 take 3 bytes, so the words start at offset 3 with no count in front of
  // them.
  EXPECT_TRUE(std::equal(words.begin(), words.end(), whole.bytes().begin() + 3));
  for (size_t piece : {1, 3, 8, 16, 1000}) {
    SCOPED_TRACE(piece);
    Pieces sink;
    ByteWriter w(sink, piece);
    WriteMix(w);
    // With a piece size of 1000 the output never fills a piece, so it is Flush that hands it on.
    w.Flush();
    std::vector<uint8_t> joined;
    for (const auto& p : sink.pieces) {
      EXPECT_FALSE(p.empty());
      joined.insert(joined.end(), p.begin(), p.end());
    }
    EXPECT_EQ(joined, whole.bytes());
    EXPECT_TRUE(w.bytes().empty());
    // Sizes 1 to 16 are smaller than the output and must split it; 1000 is larger and must give a
    // single piece.
    EXPECT_EQ(sink.pieces.size() > 1, piece < whole.bytes().size());
  }
}

TEST(ByteCodec, FloatBitPatternsSurviveARoundTrip) {
  // Both zeros, both infinities, subnormals, NaNs and one ordinary value, 16.0. Bytes are
  // compared, not floats, since a NaN never equals itself and -0 equals +0.
  const uint32_t patterns[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x00000001,
                               0x807FFFFF, 0x7FC00000, 0x7F800001, 0xFFFFFFFF, 0x41800000};
  for (uint32_t bits : patterns) {
    ByteWriter in;
    in.WriteU32(bits);
    ByteReader r(in.bytes());
    ByteWriter out;
    out.WriteF32(r.ReadF32());
    EXPECT_EQ(out.bytes(), in.bytes()) << std::hex << bits;
  }
}

}  // namespace
