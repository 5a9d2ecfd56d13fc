#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace platform::windows {

// A size as the DWORD (or int) a call takes; a size that does not fit is a
// fault of the caller, never cut short in silence.
inline DWORD CheckedDword(size_t size) {
  if (size > std::numeric_limits<DWORD>::max()) throw std::length_error("size beyond a DWORD");
  return static_cast<DWORD>(size);
}

inline int CheckedInt(size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("size beyond an int");
  }
  return static_cast<int>(size);
}

// The next piece of a transfer that a loop makes in pieces: at most 1 GiB.
inline DWORD Chunk(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, 1u << 30)); }

}  // namespace platform::windows
