/*
 * Moves bytes between vectors and disk through binary streams, so Windows translates no line ends.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// A test's own files, read and written whole, byte for byte.

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // Truncates an old file; the temporary stream flushes and closes when this statement ends.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}
