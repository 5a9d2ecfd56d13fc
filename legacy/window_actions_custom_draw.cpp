#include "legacy/window_actions_custom_draw.h"

#include "storage/loaded_version.h"

void CWindowActionWave::Read(ByteReader& reader) {
  const uint32_t v = LoadedVersion;
  const bool full = v >= 16u;
  float2 = full ? reader.ReadF32() : 10.0f;
  float3 = full ? reader.ReadF32() : 10.0f;
  float4 = full ? reader.ReadF32() : 0.0f;
  float1 = reader.ReadF32();
  if (v >= 19u) byte1 = reader.ReadU8();
}

// Before version 20 the text style was stored as a 72-byte memory image
// (pointers, values and a string object); it is passed over unread.
void CWindowActionSimpleText::Read(ByteReader& reader) {
  if (LoadedVersion >= 20u) {
    reader.ReadString();
  } else {
    reader.Skip(72);
  }
  reader.ReadString();
}
