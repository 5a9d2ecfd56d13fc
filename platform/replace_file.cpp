/*
 * Writes bytes through a FileReplacement, whose Commit renames the finished temporary file into
 * place.
 */
#include "platform/platform.h"

namespace platform {

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacement replacement;
  if (!replacement.Begin(path)) return false;
  replacement.Write(bytes);
  replacement.Commit();
  return true;
}

}  // namespace platform
