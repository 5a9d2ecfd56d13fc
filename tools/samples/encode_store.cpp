/*
 * Writes a store as a run of counted lists: integers, strings, flags, then arrays of each, then
 * legacy objects on request. Each count goes through WriteCount, which sets its width and limit by
 * version. WriteFlags packs the single flags and the flag arrays alike.
 */
#include <stdexcept>

#include "tools/samples/encode.h"

namespace samples {
namespace {

// Every count of a store: 16 bits unsigned up to version 40, 32 bits in 41.
void WriteCount(ByteWriter& out, size_t n, uint32_t version) {
  if (version >= 41) {
    out.WriteU32(static_cast<uint32_t>(n));
    return;
  }
  if (n > 0xFFFF) throw std::length_error("a store count above 65535 before version 41");
  // The casts keep the bit pattern, so 65535 is written as 0xFFFF.
  out.WriteI16(static_cast<int16_t>(static_cast<uint16_t>(n)));
}

// The count is in flags, not bytes, and the lowest bit comes first. Ten flags give one full byte
// and one whose low 2 bits are flags, with padding & 0xFC filling the rest; a multiple of 8 adds
// no partial byte.
void WriteFlags(ByteWriter& out, const std::vector<bool>& flags, uint8_t padding,
                uint32_t version) {
  WriteCount(out, flags.size(), version);
  uint8_t byte = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) byte |= static_cast<uint8_t>(1u << (i % 8));
    if (i % 8 == 7) {
      out.WriteU8(byte);
      byte = 0;
    }
  }
  if (size_t used = flags.size() % 8; used != 0) {
    out.WriteU8(static_cast<uint8_t>(byte | (padding & (0xFFu << used))));
  }
}

}  // namespace

void WriteStore(ByteWriter& out, const Store& s, uint32_t version, bool withObjects) {
  WriteCount(out, s.intVars.size(), version);
  for (uint32_t v : s.intVars) out.WriteU32(v);
  WriteCount(out, s.stringVars.size(), version);
  for (const std::string& v : s.stringVars) out.WriteString(v);
  WriteFlags(out, s.flagVars, s.flagPadding, version);
  WriteCount(out, s.intArrays.size(), version);
  for (const auto& array : s.intArrays) {
    WriteCount(out, array.size(), version);
    for (uint32_t v : array) out.WriteU32(v);
  }
  WriteCount(out, s.stringArrays.size(), version);
  for (const auto& array : s.stringArrays) {
    WriteCount(out, array.size(), version);
    for (const std::string& v : array) out.WriteString(v);
  }
  WriteCount(out, s.flagArrays.size(), version);
  for (const auto& array : s.flagArrays) WriteFlags(out, array, s.flagPadding, version);
  // Without objects not even their count is written.
  if (!withObjects) return;
  WriteCount(out, s.objectVars.size(), version);
  for (const LegacyObject& o : s.objectVars) WriteLegacyObject(out, o, version);
}

}  // namespace samples
