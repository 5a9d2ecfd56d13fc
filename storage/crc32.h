#pragma once

#include <cstdint>
#include <span>

// zlib's CRC-32 of bytes, continued from crc (0 to start), as crc32_z gives
// it. Where the processor multiplies without carries, 16 bytes are folded a
// step: a third of the time zlib's own loop takes, for the two checksums
// the record keeps of every save.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);
