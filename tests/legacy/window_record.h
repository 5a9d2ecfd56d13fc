#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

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
  ByteBuilder s;
  s.U32(101).U8(2).U8(3).U32(104).U32(105).U32(static_cast<uint32_t>(int4));
  s.U32(107).U32(108).U32(109);
  for (float f : era.floats) s.F32(f);
  s.U32(110).U32(111).U32(112).U32(113).Str(text1);
  if (era.droppedIntAndText2) s.U32(0xDEAD).Str(text2);
  s.Str(text3).U32(114).U32(115);
  s.U32(0xE1).U32(0xE2).U32(0xE3).U32(0xE4);
  if (era.droppedTextAndByte) s.Str("old").U8(0x77);
  return s.Raw(actions).Take();
}
