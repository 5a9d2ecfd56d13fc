/*
 * Writes the character record and holds the two conversions between int32 and the float form of
 * int17 to int19. Only those three change type with the version; the other gates decide whether a
 * field is present at all. TruncatedInt undoes StoredFloat for values that a float holds exactly.
 */
#include <cmath>
#include <cstdlib>

#include "tools/samples/encode.h"

namespace samples {

// 5 becomes 5.25 and -5 becomes -5.25, while 16777217 is rounded to 16777216. Widening to 64 bits
// keeps abs defined for INT32_MIN.
float StoredFloat(int32_t value) {
  // Below 2^20 a quarter is still exact in a float.
  if (std::abs(static_cast<int64_t>(value)) >= (1 << 20)) return static_cast<float>(value);
  return static_cast<float>(value) + (value < 0 ? -0.25f : 0.25f);
}

// The tests precede the cast because casting NaN or an out-of-range float to int is undefined.
// INT32_MAX is 2147483648.0f as a float, and the first bound brings it back.
int32_t TruncatedInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// File order differs from declaration order: int6 follows float2.
void WriteChara(ByteWriter& out, const Chara& c, uint32_t version) {
  out.WriteF32(c.float1);
  if (version <= 36) out.WriteU32(c.int1);
  out.WriteF32(c.float2);
  if (version >= 23) out.WriteU32(c.int6);
  if (version >= 8) {
    out.WriteU32(c.int2);
    out.WriteU32(c.int3);
    out.WriteF32(c.float3);
    out.WriteU32(c.int4);
    out.WriteU8(c.byte1);
    out.WriteU32(c.int5);
  }
  if (version >= 6) {
    out.WriteU32(c.int7);
    out.WriteF32(c.float4);
    out.WriteF32(c.float5);
    out.WriteU32(c.int8);
    out.WriteU32(c.int9);
    out.WriteU32(c.int10);
    out.WriteU32(c.int11);
    out.WriteU32(c.int12);
    out.WriteU8(c.byte2);
  }
  if (version >= 4) {
    out.WriteF32(c.float6);
    out.WriteU32(c.int13);
    out.WriteU32(c.int14);
  }
  out.WriteU32(c.int15);
  out.WriteU8(c.byte3);
  out.WriteBlock16(c.block1);
  out.WriteValue64(c.pair1);
  out.WriteU32(c.int16);
  out.WriteU8(c.byte4);
  out.WriteU8(c.byte5);
  for (int32_t v : {c.int17, c.int18, c.int19}) {
    if (version >= 13) {
      out.WriteU32(static_cast<uint32_t>(v));
    } else {
      out.WriteF32(StoredFloat(v));
    }
  }
  out.WriteU32(c.int20);
  out.WriteU32(c.int21);
  out.WriteBlock16(c.block2);
  out.WriteValue64(c.pair2);
  out.WriteU32(c.int22);
  out.WriteU32(c.int23);
  out.WriteString(c.stringValue);
  out.WriteU32(c.int24);
  if (version >= 40) out.WriteU32(c.int25);
}

}  // namespace samples
