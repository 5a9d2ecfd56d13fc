/*
 * Turns a payload into file bytes: below version 39 that is the payload itself, later a length
 * follows the 6-byte head and the body may be compressed.
 */
#include <zlib.h>

#include <stdexcept>

#include "tools/samples/samples.h"

namespace samples {

std::vector<uint8_t> EncodeFile(const std::vector<uint8_t>& payload, bool compressed) {
  if (payload.size() < 7) throw std::invalid_argument("a payload has a head and a body");
  const uint32_t version = uint32_t{payload[2]} | uint32_t{payload[3]} << 8 |
                           uint32_t{payload[4]} << 16 | uint32_t{payload[5]} << 24;
  if (version < 39) return payload;

  const size_t bodySize = payload.size() - 6;
  std::vector<uint8_t> file(payload.begin(), payload.begin() + 6);
  // Zero marks a body stored as is. The size check above leaves at least one body byte, so it
  // cannot also mean an empty compressed body.
  const uint32_t length = compressed ? static_cast<uint32_t>(bodySize) : 0;
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(length >> shift));
  if (!compressed) {
    file.insert(file.end(), payload.begin() + 6, payload.end());
    return file;
  }
  // compress2 needs room for the worst case, then sets streamSize to the real size, to which the
  // file is cut.
  uLongf streamSize = compressBound(static_cast<uLong>(bodySize));
  file.resize(10 + streamSize);
  if (compress2(file.data() + 10, &streamSize, payload.data() + 6, static_cast<uLong>(bodySize),
                8) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  file.resize(10 + streamSize);
  return file;
}

}  // namespace samples
