/*
 * Lays out a whole document in one version: head, process-wide store, header values, store map,
 * global event, event list. EncodePayload drives the other encoders over one ByteWriter and
 * returns its bytes. The map's keys, both list counts and one header value change width at version
 * 41, and WriteWide makes that choice for all of them.
 */
#include <stdexcept>

#include "tools/samples/encode.h"
#include "tools/samples/samples.h"

namespace samples {
namespace {

// The store map's and the event list's counts and keys: 16 bits, read back
// sign-extended, up to version 40.
void WriteWide(ByteWriter& out, uint32_t value, uint32_t version) {
  if (version >= 41) {
    out.WriteU32(value);
  } else {
    out.WriteI16(static_cast<int16_t>(static_cast<uint16_t>(value)));
  }
}

// The reader extends the sign, so 0x8000 would come back negative; such counts throw instead.
void WriteListCount(ByteWriter& out, size_t n, uint32_t version) {
  if (version <= 40 && n > 0x7FFF) throw std::length_error("more than 32767 entries before 41");
  WriteWide(out, static_cast<uint32_t>(n), version);
}

}  // namespace

// Header values between the process-wide store and the store map.
void WriteHeader(ByteWriter& out, const Header& h, uint32_t version) {
  if (version >= 34) out.WriteU32(h.int1);
  out.WriteString(h.text);
  out.WriteU32(h.int2);
  out.WriteU32(h.int3);
  out.WriteU32(h.int4);
  out.WriteU32(h.int5);
  out.WriteU8(h.byte1);
  out.WriteU32(h.int6);
  if (version >= 28) out.WriteU32(h.int7);
  // Up to version 33 int1 sits here, from 34 at the front, so each version holds it once.
  if (version <= 33) out.WriteU32(h.int1);
  if (version >= 20) out.WriteU32(h.int9);
  if (version >= 21) out.WriteU8(h.byte2);
  if (version >= 38) out.WriteU8(h.byte3);
  if (version >= 38) out.WriteValue64(h.pair1);
  if (version <= 26) {
    out.WriteU32(static_cast<uint32_t>(h.retired.size()));
    for (uint32_t v : h.retired) out.WriteU32(v);
  }
  // Cut without a check before version 41: 0x12345 is written as 0x2345.
  WriteWide(out, static_cast<uint32_t>(h.int8), version);
  if (version >= 14) out.WriteU8(h.byte4);
  if (version >= 14) out.WriteU8(h.byte5);
}

std::vector<uint8_t> EncodePayload(const Document& doc, uint32_t version) {
  if (version > 41) throw std::invalid_argument("no layout for versions above 41");
  ByteWriter out;
  // These two values are the 6-byte head that EncodeFile splits off.
  out.WriteI16(5);
  out.WriteU32(version);
  // Version 40 has objects in the map's stores below but not in this one.
  WriteStore(out, doc.globalVariables, version, version < 40);
  WriteHeader(out, doc.header, version);
  WriteListCount(out, doc.variableStores.size(), version);
  for (const auto& [key, store] : doc.variableStores) {
    WriteWide(out, key, version);
    WriteStore(out, store, version, version <= 40);
  }
  WriteEvent(out, doc.globalEvent, version);
  WriteListCount(out, doc.events.size(), version);
  for (const EventEntry& entry : doc.events) {
    if (entry.event) {
      // 255 announces a record; any other byte stands for an entry without one.
      out.WriteU8(255);
      WriteEvent(out, *entry.event, version);
    } else {
      if (entry.emptyMarker == 255) throw std::invalid_argument("marker 255 needs a record");
      out.WriteU8(entry.emptyMarker);
    }
  }
  return out.Take();
}

}  // namespace samples
