/*
 * Fills a buffer by repeated ReadSome calls, since each may return less than asked.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

size_t FileReader::Read(std::span<uint8_t> into) {
  // Stops at the known size: with size_ 10 and done_ 8, a 4-byte buffer is cut to 2.
  into = into.first(static_cast<size_t>(std::min<uint64_t>(into.size(), size_ - done_)));
  size_t got = 0;
  while (got < into.size()) {
    const size_t n = ReadSome(into.subspan(got));
    // The file ended early; done_ counts only what came.
    if (n == 0) break;
    got += n;
  }
  done_ += got;
  return got;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit) {
  FileReader file(path);
  if (file.size() > limit) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
  file.Read(bytes);
  if (!file.whole()) return std::nullopt;
  return bytes;
}

}  // namespace platform
