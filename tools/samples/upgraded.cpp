/*
 * Computes the expected result of a conversion field by field, without encoding anything. Each
 * helper takes its record by value, overwrites fields according to the source version and returns
 * the copy, so the input document stays untouched. The version tests are independent, so an old
 * version collects every reset whose limit lies above it. Repeated keys are settled through
 * ordered maps, while events keep their order and count.
 */
#include <map>

#include "tools/samples/encode.h"
#include "tools/samples/samples.h"

namespace samples {
namespace {

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536.
int32_t SignExtended16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

Header UpgradedHeader(Header h, uint32_t version) {
  if (version < 28) h.int7 = 1;
  if (version < 20) h.int9 = 0;
  if (version < 21) h.byte2 = 0;
  if (version < 38) h.byte3 = 1;
  if (version < 38) h.pair1 = Value64{};
  if (version <= 40) h.int8 = SignExtended16(static_cast<uint32_t>(h.int8));
  if (version < 14) h.byte4 = 1;
  if (version < 14) h.byte5 = 1;
  h.retired.clear();
  return h;
}

Store UpgradedStore(Store s) {
  s.flagPadding = 0;
  s.objectVars.clear();
  return s;
}

Chara UpgradedChara(Chara c, uint32_t version) {
  c.int1 = 0;
  if (version < 8) {
    c.int2 = 0;
    c.int3 = 0;
    c.float3 = 0;
    c.int4 = 0;
    c.byte1 = 0;
    c.int5 = 0;
  }
  if (version < 23) c.int6 = 0;
  if (version < 6) {
    c.int7 = 0;
    c.float4 = 0;
    c.float5 = 0;
    c.int8 = c.int9 = c.int10 = c.int11 = c.int12 = 0;
    c.byte2 = 0;
  }
  // Applies to every version, so a value of 4 or more becomes 0 even from version 41.
  if (c.int7 >= 4) c.int7 = 0;
  if (version < 4) {
    c.float6 = 16.0f;
    c.int13 = 0;
    c.int14 = 1;
  }
  if (version <= 12) {
    c.int17 = TruncatedInt(StoredFloat(c.int17));
    c.int18 = TruncatedInt(StoredFloat(c.int18));
    c.int19 = TruncatedInt(StoredFloat(c.int19));
  }
  if (version < 40) c.int25 = 0;
  return c;
}

Event UpgradedEvent(Event e, uint32_t version) {
  e.retiredPair1 = Value64{};
  e.retiredPair2 = Value64{};
  e.retiredByte = 0;
  e.retiredInts = {};
  if (version < 24) e.intArray = {};
  // Only the first element survives from versions 24 to 36.
  if (version >= 24 && version <= 36) e.intArray = {e.intArray[0], 0, 0, 0};
  if (version < 3) e.flag6 = 1;
  if (version < 10) e.flag7 = e.int2 == 1 ? 1 : 0;
  if (version < 22) e.flag8 = e.int2 == 1 ? 1 : 0;
  if (version < 21) e.flag9 = 1;
  if (e.chara) e.chara = UpgradedChara(*e.chara, version);
  // One pair per key, the last one read, in ascending signed key order.
  std::map<int32_t, uint32_t> pairs;
  // Below version 12 the pairs are ignored and the map ends up empty.
  if (version >= 12) {
    for (const auto& [key, value] : e.intMap) pairs[key] = value;
  }
  e.intMap.assign(pairs.begin(), pairs.end());
  return e;
}

}  // namespace

Document Upgraded(const Document& doc, uint32_t version) {
  Document up;
  up.header = UpgradedHeader(doc.header, version);
  up.globalVariables = UpgradedStore(doc.globalVariables);
  // Keys are 16 bits up to version 40; a later store under a key replaces
  // the earlier one, and the map is written in ascending unsigned order.
  std::map<uint32_t, const Store*> stores;
  for (const auto& [key, store] : doc.variableStores) {
    // Up to version 40, keys 0x8000 and 0x18000 both become 0xFFFF8000 and collide. The pointer
    // refers into doc, so the loop must bind by reference.
    stores[version <= 40 ? static_cast<uint32_t>(SignExtended16(key)) : key] = &store;
  }
  for (const auto& [key, store] : stores)
    up.variableStores.emplace_back(key, UpgradedStore(*store));
  up.globalEvent = UpgradedEvent(doc.globalEvent, version);
  for (const EventEntry& entry : doc.events) {
    EventEntry out;
    // An entry without an event still yields an empty entry.
    if (entry.event) out.event = UpgradedEvent(*entry.event, version);
    up.events.push_back(std::move(out));
  }
  return up;
}

}  // namespace samples
