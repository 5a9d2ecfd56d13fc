/*
 * Writes one event record in file order, with version gates for added and retired fields. The
 * fixed part ends in hasChara, which decides whether WriteChara's record follows; then come a
 * counted list, the retired integers and the key/value map. An event with hasChara set but no
 * record throws after part of it is already in the output.
 */
#include <stdexcept>

#include "tools/samples/encode.h"

namespace samples {

// File order of the 8-byte values: pair1, pair2, pair4, pair3, pair5.
void WriteEvent(ByteWriter& out, const Event& e, uint32_t version) {
  out.WriteU32(e.int1);
  out.WriteU32(e.int2);
  out.WriteU32(e.int3);
  out.WriteF32(e.float1);
  out.WriteU32(e.int4);
  out.WriteU32(e.int5);
  out.WriteValue64(e.pair1);
  if (version <= 24) out.WriteValue64(e.retiredPair1);
  out.WriteValue64(e.pair2);
  out.WriteValue64(e.pair4);
  if (version <= 21) out.WriteValue64(e.retiredPair2);
  out.WriteValue64(e.pair3);
  out.WriteValue64(e.pair5);
  out.WriteU32(e.int6);
  // Versions 24 to 36 hold only the first element, earlier ones none.
  if (version >= 37) {
    for (uint32_t v : e.intArray) out.WriteU32(v);
  } else if (version >= 24) {
    out.WriteU32(e.intArray[0]);
  }
  out.WriteU32(e.int7);
  out.WriteU32(e.int8);
  out.WriteU32(e.int9);
  out.WriteU32(e.int10);
  out.WriteU8(e.flag1);
  out.WriteU8(e.flag2);
  out.WriteU8(e.flag3);
  out.WriteU8(e.flag4);
  out.WriteU8(e.flag5);
  if (version >= 3) out.WriteU8(e.flag6);
  if (version >= 10) out.WriteU8(e.flag7);
  if (version >= 22) out.WriteU8(e.flag8);
  // Version 21 has this byte and flag9 but not flag8, which starts at 22.
  if (version >= 21 && version <= 25) out.WriteU8(e.retiredByte);
  if (version >= 21) out.WriteU8(e.flag9);
  out.WriteU8(e.hasChara);
  if (e.hasChara != 0) {
    if (!e.chara) throw std::invalid_argument("hasChara set without a character record");
    WriteChara(out, *e.chara, version);
  }
  out.WriteU32(static_cast<uint32_t>(e.intList.size()));
  for (uint32_t v : e.intList) out.WriteU32(v);
  // These carry no count, unlike the lists around them.
  if (version <= 34) {
    for (uint32_t v : e.retiredInts) out.WriteU32(v);
  }
  // Pairs go out in the order held, repeated keys included.
  if (version >= 12) {
    out.WriteU32(static_cast<uint32_t>(e.intMap.size()));
    for (const auto& [key, value] : e.intMap) {
      out.WriteU32(static_cast<uint32_t>(key));
      out.WriteU32(value);
    }
  }
}

}  // namespace samples
