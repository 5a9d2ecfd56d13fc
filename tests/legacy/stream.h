#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/byte_writer.h"

// Builds test payloads field by field.
class Stream {
 public:
  Stream& U8(uint8_t v) {
    w_.WriteU8(v);
    return *this;
  }
  Stream& U32(uint32_t v) {
    w_.WriteU32(v);
    return *this;
  }
  Stream& F32(float v) {
    w_.WriteF32(v);
    return *this;
  }
  Stream& Str(std::string_view s) {
    w_.WriteString(s);
    return *this;
  }
  // n zero bytes: a string read that starts among them ends at once, so a
  // fixed field read short or long moves where the record ends.
  Stream& Fill(size_t n) {
    for (size_t i = 0; i < n; ++i) w_.WriteU8(0);
    return *this;
  }
  Stream& Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) w_.WriteU8(b);
    return *this;
  }
  std::vector<uint8_t> Take() { return w_.Take(); }

 private:
  ByteWriter w_;
};

// The layout choices that differ between the eras of a window task record.
struct WindowEra {
  std::vector<float> floats;  // every float between int7 and int10
  bool droppedIntAndText2 = true;
  bool droppedTextAndByte = false;
};

inline const WindowEra kModernWindow{{1.5f, 2.5f, 3.5f}, true, false};

// One window task record with distinct values in every field; `actions` is
// the count byte and the actions behind it.
inline std::vector<uint8_t> WindowRecord(const WindowEra& era, int32_t int4,
                                         const std::vector<uint8_t>& actions = {0},
                                         std::string_view text1 = "first",
                                         std::string_view text2 = "second",
                                         std::string_view text3 = "third") {
  Stream s;
  s.U32(101).U8(2).U8(3).U32(104).U32(105).U32(static_cast<uint32_t>(int4));
  s.U32(107).U32(108).U32(109);
  for (float f : era.floats) s.F32(f);
  s.U32(110).U32(111).U32(112).U32(113).Str(text1);
  if (era.droppedIntAndText2) s.U32(0xDEAD).Str(text2);
  s.Str(text3).U32(114).U32(115);
  s.U32(0xE1).U32(0xE2).U32(0xE3).U32(0xE4);
  if (era.droppedTextAndByte) s.Str("old").U8(0x77);
  return s.Bytes(actions).Take();
}
