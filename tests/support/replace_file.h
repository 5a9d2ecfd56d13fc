#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

// Replaces the file at path with bytes through one FileReplacement: false,
// with nothing written, when Begin refuses; throws as Write and Commit do.
inline bool ReplaceWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  platform::FileReplacement replacement;
  if (replacement.Begin(path) != platform::Refusal::kNone) return false;
  replacement.Write(bytes);
  replacement.Commit();
  return true;
}
