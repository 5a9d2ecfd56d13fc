/*
 * Builds random documents for the encoders from a seed and a Size. MakeDocument draws the header,
 * stores and events from one Random, passed by reference through the helpers, so adding or moving
 * a draw changes what is generated after it. Fields are filled for all versions at once, and the
 * encoders pick what a version holds. SizeForBody works the other way round: it encodes two trial
 * documents to find the Size for a wanted number of bytes.
 */
#include <algorithm>

#include "tools/samples/random.h"
#include "tools/samples/samples.h"

namespace samples {
namespace {

constexpr uint32_t kMaxStoreCount = 0xFFFF;  // store counts are 16 bits up to version 40
constexpr uint32_t kMaxListCount = 0x7FFF;   // the store map and event list counts are signed

// About n, between n/2 and 3n/2.
uint32_t Vary(Random& r, uint32_t n, uint32_t cap = kMaxStoreCount) {
  // n = 10 gives 5 to 15, n = 1 gives 0 or 1. The 64-bit sum cannot wrap to a zero divisor when n
  // is 0xFFFFFFFF.
  const uint64_t spread = r.Next() % (uint64_t{n} + 1);
  return static_cast<uint32_t>(std::min<uint64_t>(n / 2 + spread, cap));
}

// About one draw in five is an edge value: 0, 1, all bits set or only the sign bit.
uint32_t Int(Random& r) {
  return r.Chance(80) ? r.U32() : r.Pick({0u, 1u, 0xFFFFFFFFu, 0x80000000u});
}

// Braces evaluate their elements left to right, which fixes the order of the draws.
Value64 Pair(Random& r) { return {Int(r), Int(r)}; }

Block16 Block(Random& r) { return {Int(r), Int(r), Int(r), Int(r)}; }

// Bytes that are read back unchanged: mostly 0 and 1, sometimes anything.
uint8_t Byte(Random& r) { return r.Chance(70) ? static_cast<uint8_t>(r.Below(2)) : r.U8(); }

// A type byte for position i of a window's action list: often the class that
// the position keeps, otherwise any byte the reader knows how to pass.
uint8_t ActionType(Random& r, uint32_t i) {
  const bool ownSlot = i <= 14 && i != 5;
  if (ownSlot && r.Chance(50)) return static_cast<uint8_t>(i);
  return r.Pick<uint8_t>({0,  1,  2,    3,    4,    5,    6,    7,  8,    9,    10,   11,   12,
                          13, 14, 0x81, 0x83, 0x85, 0x86, 0xFF, 15, 0x80, 0x82, 0x84, 0x87, 0xFE});
}

// Fills the parts of every type, since the encoder takes only what type and version call for.
// Modes 3, 7 and 255 reach its default branch, where nothing follows the mode byte.
Action MakeAction(Random& r, uint8_t type, const Size& size) {
  Action a;
  a.type = type;
  a.fill = r.U32();
  a.mode = r.Pick<uint8_t>({0, 1, 1, 2, 3, 7, 255});
  const uint32_t pairs = r.Pick({0u, 1u, 2u, 5u});
  for (uint32_t i = 0; i < pairs; ++i) a.pairs.push_back(Pair(r));
  a.text = r.Text(size.textLength);
  for (uint8_t& b : a.image) b = r.U8();
  return a;
}

WindowTask MakeWindowTask(Random& r, const Size& size) {
  WindowTask t;
  t.int1 = Int(r);
  t.byte1 = Byte(r);
  t.byte2 = Byte(r);
  t.int2 = Int(r);
  t.int3 = Int(r);
  t.int4 = static_cast<int32_t>(r.Pick({59999u, 60000u, 0xFFFFFFFFu, r.U32()}));
  t.int5 = Int(r);
  t.int6 = Int(r);
  t.int7 = Int(r);
  t.float1 = r.F32();
  t.float2 = r.F32();
  t.float3 = r.F32();
  for (float& f : t.retiredFloats) f = r.F32();
  t.int10 = Int(r);
  t.int11 = Int(r);
  t.int12 = Int(r);
  t.int13 = Int(r);
  // Empties text1 and text3 together; text2 is drawn on its own.
  const bool noTexts = r.Chance(20);
  t.text1 = noTexts ? "" : r.Text(size.textLength);
  t.retiredInt = Int(r);
  t.text2 = r.Text(size.textLength);
  t.text3 = noTexts ? "" : r.Text(size.textLength);
  t.int8 = Int(r);
  t.int9 = Int(r);
  for (uint32_t& v : t.retiredInts) v = Int(r);
  t.retiredText = r.Text(size.textLength);
  t.retiredByte = r.U8();
  // Now and then a list long enough that custom-draw actions reach the
  // positions equal to their own ids, which lie beyond the 17 slots.
  const bool longList = r.Chance(5);
  // 136 entries are positions 0 to 135, enough to reach 0x86 (134). Otherwise the count is 0 up to
  // size.actions, capped at the 255 that one byte can store.
  const uint32_t count = longList ? 136 : r.Below(std::min(size.actions, 255u) + 1);
  for (uint32_t i = 0; i < count; ++i) {
    const bool ownId = longList && (i == 0x81 || i == 0x83 || i == 0x85 || i == 0x86);
    t.actions.push_back(MakeAction(r, ownId ? static_cast<uint8_t>(i) : ActionType(r, i), size));
  }
  return t;
}

LegacyObject MakeLegacyObject(Random& r, const Size& size) {
  LegacyObject o;
  o.classId = r.Chance(30) ? 0 : 1;
  o.extra = Int(r);
  o.objectId = Int(r);
  if (o.classId == 1 && r.Chance(60)) {
    // WriteLegacyObject rejects this id on an object with a task; without a task it may stay.
    if (o.objectId == 0xFFFFFFFF) o.objectId = 7;
    o.task = MakeWindowTask(r, size);
  }
  return o;
}

std::vector<bool> Flags(Random& r, uint32_t n) {
  std::vector<bool> flags(n);
  for (uint32_t i = 0; i < n; ++i) flags[i] = r.Chance(40);
  return flags;
}

// A Vary in a loop header is drawn once, before the loop's own draws. The three array kinds get
// the same number of arrays, and about one index in ten is made empty in all three.
Store MakeStore(Random& r, const Size& size) {
  Store s;
  for (uint32_t i = Vary(r, size.values); i > 0; --i) s.intVars.push_back(Int(r));
  for (uint32_t i = Vary(r, size.values); i > 0; --i)
    s.stringVars.push_back(r.Text(size.textLength));
  s.flagVars = Flags(r, Vary(r, size.values));
  const uint32_t arrays = Vary(r, size.arrays);
  for (uint32_t a = 0; a < arrays; ++a) {
    const bool empty = r.Chance(10);
    std::vector<uint32_t> ints(empty ? 0 : Vary(r, size.arrayLength));
    for (uint32_t& v : ints) v = Int(r);
    s.intArrays.push_back(std::move(ints));
    std::vector<std::string> strings(empty ? 0 : Vary(r, size.arrayLength));
    for (std::string& v : strings) v = r.Text(size.textLength);
    s.stringArrays.push_back(std::move(strings));
    s.flagArrays.push_back(Flags(r, empty ? 0 : Vary(r, size.arrayLength)));
  }
  s.flagPadding = r.U8();
  for (uint32_t i = Vary(r, size.objects); i > 0; --i) {
    s.objectVars.push_back(MakeLegacyObject(r, size));
  }
  return s;
}

Chara MakeChara(Random& r, const Size& size) {
  // Mostly -2^20 to 2^20 - 1, where StoredFloat adds its quarter except at -2^20 itself. The rare
  // picks are the ends of the int32 range and 2^24 + 1, which up to version 12 comes back as
  // 16777216.
  auto small = [&r] {
    if (r.Chance(5)) return static_cast<int32_t>(r.Pick({0x7FFFFFFFu, 0x80000000u, 16777217u}));
    return static_cast<int32_t>(r.Below(1u << 21)) - (1 << 20);
  };
  Chara c;
  c.float1 = r.F32();
  c.int1 = Int(r);
  c.float2 = r.F32();
  c.int2 = Int(r);
  c.int3 = Int(r);
  c.float3 = r.F32();
  c.int4 = Int(r);
  c.byte1 = Byte(r);
  c.int5 = Int(r);
  c.int6 = Int(r);
  c.int7 = r.Chance(80) ? r.Below(4) : r.Pick({4u, 0xFFFFFFFFu, r.U32()});
  c.float4 = r.F32();
  c.float5 = r.F32();
  c.int8 = Int(r);
  c.int9 = Int(r);
  c.int10 = Int(r);
  c.int11 = Int(r);
  c.int12 = Int(r);
  c.byte2 = Byte(r);
  c.float6 = r.F32();
  c.int13 = Int(r);
  c.int14 = Int(r);
  c.int15 = Int(r);
  c.byte3 = Byte(r);
  c.block1 = Block(r);
  c.pair1 = Pair(r);
  c.int16 = Int(r);
  c.byte4 = Byte(r);
  c.byte5 = Byte(r);
  c.int17 = small();
  c.int18 = small();
  c.int19 = small();
  c.int20 = Int(r);
  c.int21 = Int(r);
  c.block2 = Block(r);
  c.pair2 = Pair(r);
  c.int22 = Int(r);
  c.int23 = Int(r);
  c.stringValue = r.Text(size.textLength);
  c.int24 = Int(r);
  c.int25 = Int(r);
  return c;
}

Event MakeEvent(Random& r, const Size& size) {
  Event e;
  e.int1 = Int(r);
  e.int2 = r.Chance(70) ? r.Pick({0u, 1u, 1u, 2u}) : r.U32();
  e.int3 = Int(r);
  e.float1 = r.F32();
  e.int4 = Int(r);
  e.int5 = Int(r);
  e.pair1 = Pair(r);
  e.retiredPair1 = Pair(r);
  e.pair2 = Pair(r);
  e.pair4 = Pair(r);
  e.retiredPair2 = Pair(r);
  e.pair3 = Pair(r);
  e.pair5 = Pair(r);
  e.int6 = Int(r);
  for (uint32_t& v : e.intArray) v = Int(r);
  e.int7 = Int(r);
  e.int8 = Int(r);
  e.int9 = Int(r);
  e.int10 = Int(r);
  for (uint8_t* flag : {&e.flag1, &e.flag2, &e.flag3, &e.flag4, &e.flag5, &e.flag6, &e.flag7,
                        &e.flag8, &e.retiredByte, &e.flag9}) {
    *flag = Byte(r);
  }
  // hasChara and chara are set together, because WriteEvent throws on a nonzero byte without a
  // record. The byte ranges over 1 to 255, since any nonzero value announces one.
  if (r.Chance(70)) {
    e.hasChara = r.Pick<uint8_t>({1, 1, 255, static_cast<uint8_t>(1 + r.Below(255))});
    e.chara = MakeChara(r, size);
  }
  // This count and the map's are 32 bits wide in every version that has them, hence a cap above
  // the 16-bit one.
  const uint32_t listLength = r.Chance(15) ? 0 : Vary(r, size.listLength, 0x7FFFFFFF);
  for (uint32_t i = 0; i < listLength; ++i) e.intList.push_back(Int(r));
  for (uint32_t& v : e.retiredInts) v = Int(r);
  // Keys from a narrow range repeat, and come in no particular order.
  const uint32_t mapLength = r.Chance(15) ? 0 : Vary(r, size.listLength, 0x7FFFFFFF);
  for (uint32_t i = 0; i < mapLength; ++i) {
    const int32_t key = r.Chance(70)
                            ? static_cast<int32_t>(r.Below(9)) - 4
                            : static_cast<int32_t>(r.Pick({0x80000000u, 0x7FFFFFFFu, r.U32()}));
    e.intMap.emplace_back(key, Int(r));
  }
  return e;
}

Header MakeHeader(Random& r, const Size& size) {
  Header h;
  h.int1 = Int(r);
  h.text = r.Text(size.textLength * 2);
  h.int2 = Int(r);
  h.int3 = Int(r);
  h.int4 = Int(r);
  h.int5 = Int(r);
  h.int6 = Int(r);
  h.byte1 = Byte(r);
  h.int7 = Int(r);
  h.byte2 = Byte(r);
  h.byte3 = Byte(r);
  h.pair1 = Pair(r);
  h.byte4 = Byte(r);
  h.byte5 = Byte(r);
  // Values beyond 16 bits, and 16-bit values with the sign bit set.
  h.int8 = static_cast<int32_t>(r.Pick({r.Below(0x8000), 0xFFFFFFFFu, 0x7FFFu, 0x8000u, r.U32()}));
  h.int9 = Int(r);
  for (uint32_t i = r.Below(5); i > 0; --i) h.retired.push_back(Int(r));
  return h;
}

// The first keys cover what the map must handle: the top key, a repeated
// key, and keys that only coincide once cut to 16 bits.
uint32_t StoreKey(Random& r, uint32_t i) {
  // 0x1FFFF cut to 16 bits is 0xFFFF, the same as the top key, and 0x8000 comes back as 0xFFFF8000
  // after sign extension.
  static const uint32_t kFirst[] = {0xFFFFFFFF, 0, 0xFFFFFFFF, 0x1FFFF, 0x8000, 0x7FFF};
  if (i < std::size(kFirst)) return kFirst[i];
  return r.Chance(50) ? r.Below(1000) : r.U32();
}

}  // namespace

// Scales only the number of stores and events; the other sizes keep their defaults. A scale of 0
// counts as 1.
Size Scaled(uint32_t n) {
  Size size;
  size.stores = std::min(size.stores * std::max(n, 1u), kMaxListCount);
  size.events = std::min(size.events * std::max(n, 1u), kMaxListCount);
  return size;
}

// The result is an estimate: the trials use seed 1 and version 41, and other seeds or versions
// give other sizes.
Size SizeForBody(uint64_t bytes) {
  // The body grows linearly with the scale; measure two points.
  const uint64_t one = EncodePayload(MakeDocument(1, Scaled(1)), 41).size();
  const uint64_t three = EncodePayload(MakeDocument(1, Scaled(3)), 41).size();
  // With 1000 bytes at scale 1 and 2600 at 3, a step is 800 and the fixed part 200; 5000 wanted
  // bytes give (4800 + 400) / 800 = 6. The minimum of 1 keeps the division below defined.
  const uint64_t perStep = std::max<uint64_t>((three - one) / 2, 1);
  const uint64_t fixed = one > perStep ? one - perStep : 0;
  const uint64_t n = bytes > fixed ? (bytes - fixed + perStep / 2) / perStep : 1;
  return Scaled(static_cast<uint32_t>(std::clamp<uint64_t>(n, 1, kMaxListCount)));
}

Document MakeDocument(uint32_t seed, const Size& size) {
  Random r(0x5A17E000ull + seed);
  Document doc;
  doc.header = MakeHeader(r, size);
  doc.globalVariables = MakeStore(r, size);
  // Capped here too because a Size need not come from Scaled, and WriteListCount throws above this
  // limit before version 41.
  const uint32_t stores = std::min(size.stores, kMaxListCount);
  for (uint32_t i = 0; i < stores; ++i) {
    // Drawn in its own statement: as an argument beside MakeStore, its turn among the draws would
    // be unspecified.
    const uint32_t key = StoreKey(r, i);
    doc.variableStores.emplace_back(key, MakeStore(r, size));
  }
  doc.globalEvent = MakeEvent(r, size);
  const uint32_t events = std::min(size.events, kMaxListCount);
  for (uint32_t i = 0; i < events; ++i) {
    EventEntry entry;
    if (r.Chance(75)) {
      entry.event = MakeEvent(r, size);
    } else {
      // 255 is left out because EncodePayload throws on it when there is no record.
      entry.emptyMarker = r.Pick<uint8_t>({0, 0, 1, 7, 254});
    }
    doc.events.push_back(std::move(entry));
  }
  return doc;
}

}  // namespace samples
