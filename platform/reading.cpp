#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit) {
  FileReader file(path);
  if (file.size() > limit) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
  file.Read(bytes);
  if (!file.whole()) return std::nullopt;
  return bytes;
}

}  // namespace platform
