#include "legacy/window_actions_ordinary.h"

#include "storage/loaded_version.h"

void CWindowActionMove::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  int2 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  float4 = reader.ReadF32();
  float5 = reader.ReadF32();
  float6 = reader.ReadF32();
  int3 = reader.ReadU32();
}

void CWindowActionAlpha::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  int2 = reader.ReadU32();
}

void CWindowActionStretch::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  float4 = reader.ReadF32();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
}

void CWindowActionRotate::Read(ByteReader& reader) {
  const bool full = LoadedVersion >= 15u;
  int1 = reader.ReadU32();
  float1 = full ? reader.ReadF32() : 0.0f;
  float2 = full ? reader.ReadF32() : 0.0f;
  float3 = full ? reader.ReadF32() : 0.0f;
  float4 = full ? reader.ReadF32() : 0.0f;
  float5 = reader.ReadF32();
  float6 = reader.ReadF32();
}

void CWindowActionShake::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  float4 = reader.ReadF32();
  float5 = reader.ReadF32();
  float6 = reader.ReadF32();
}

void CWindowActionScroll::Read(ByteReader& reader) {
  const bool full = LoadedVersion >= 11u;
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  float4 = reader.ReadF32();
  float5 = reader.ReadF32();
  float6 = reader.ReadF32();
  int1 = reader.ReadU32();
  float7 = full ? reader.ReadF32() : 0.0f;
  float8 = full ? reader.ReadF32() : 0.0f;
  float9 = full ? reader.ReadF32() : 0.0f;
  float10 = full ? reader.ReadF32() : 0.0f;
}

void CWindowActionFlash::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  int2 = reader.ReadU32();
  byte1 = reader.ReadU8();
  int3 = reader.ReadU32();
  reader.ReadU32();  // dropped
  reader.ReadU32();  // dropped
  int5 = reader.ReadU32();
  int4 = reader.ReadU32();
  int6 = reader.ReadU32();
}

void CWindowActionVideo::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
  byte1 = reader.ReadU8();
  int4 = reader.ReadU32();
  text1 = reader.ReadString();
  reader.ReadU32();  // dropped
  reader.ReadU32();  // dropped
}

void CWindowActionChange::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
  int4 = reader.ReadU32();
  byte1 = reader.ReadU8();
}

void CWindowActionFrameAnim::Read(ByteReader& reader) {
  if (LoadedVersion <= 4u) {
    int1 = reader.ReadU32();
    int2 = reader.ReadU32();
    int3 = reader.ReadU32();
    int4 = reader.ReadU32();
    reader.ReadU32();  // dropped
    reader.ReadU32();  // dropped
    reader.ReadU8();   // dropped
    return;
  }
  if (LoadedVersion <= 35u) {
    int1 = reader.ReadU32();
    int4 = reader.ReadU32();
    reader.ReadString();  // dropped
    return;
  }
  mode = reader.ReadU8();
  switch (mode) {
    case 0:
      int1 = reader.ReadU32();
      int7 = reader.ReadU32();
      int8 = reader.ReadU32();
      int5 = reader.ReadU32();
      int6 = reader.ReadU32();
      int9 = reader.ReadU32();
      break;
    case 1: {
      int1 = reader.ReadU32();
      int7 = reader.ReadU32();
      int8 = reader.ReadU32();
      int6 = reader.ReadU32();
      int9 = reader.ReadU32();
      const uint32_t pairs = reader.ReadU32();
      // A damaged count fails here, before anything is sized by it.
      reader.Expect(uint64_t{pairs} * 8);
      reader.Skip(size_t{pairs} * 8);  // the pairs are dropped
      break;
    }
    case 2:
      int1 = reader.ReadU32();
      text1 = reader.ReadString();
      break;
    default:  // no fields
      break;
  }
}

void CWindowActionSrcMove::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
  int4 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  float4 = reader.ReadF32();
  float5 = reader.ReadF32();
  float6 = reader.ReadF32();
  float7 = reader.ReadF32();
  float8 = reader.ReadF32();
  int5 = reader.ReadU32();
}

void CWindowActionZMove::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
}

// Same layout as Alpha.
void CWindowActionMozaic::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  int2 = reader.ReadU32();
}

void CWindowActionSpiral::Read(ByteReader& reader) {
  int1 = reader.ReadU32();
  float1 = reader.ReadF32();
  float2 = reader.ReadF32();
  float3 = reader.ReadF32();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
  byte1 = reader.ReadU8();
}
