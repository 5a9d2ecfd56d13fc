#include "storage/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace {

uint32_t ZlibCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Every length around the folding steps (64 bytes to start, 16 a step), at
// every alignment, from 0 and continued from an earlier sum, then a long
// run in pieces as the copy and the writer hand them on.
TEST(Crc32, IsZlibsCrc32) {
  std::mt19937 random(41);
  std::vector<uint8_t> bytes(3 << 20);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  const std::span<const uint8_t> all(bytes);
  for (size_t size = 0; size <= 300; ++size) {
    for (size_t offset = 0; offset < 16; ++offset) {
      const auto piece = all.subspan(offset, size);
      ASSERT_EQ(Crc32(0, piece), ZlibCrc(0, piece)) << size << " at " << offset;
      const uint32_t earlier = static_cast<uint32_t>(random());
      ASSERT_EQ(Crc32(earlier, piece), ZlibCrc(earlier, piece)) << size << " at " << offset;
    }
  }
  uint32_t inPieces = 0;
  for (size_t at = 0; at < bytes.size(); at += 65536 + 7) {
    inPieces = Crc32(inPieces, all.subspan(at, std::min<size_t>(65536 + 7, bytes.size() - at)));
  }
  EXPECT_EQ(inPieces, ZlibCrc(0, all));
  EXPECT_EQ(Crc32(0, std::vector<uint8_t>(1 << 20, 0xFF)),
            ZlibCrc(0, std::vector<uint8_t>(1 << 20, 0xFF)));
}

}  // namespace
