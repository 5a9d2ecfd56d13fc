/*
 * Holds the decoded fields of the ordinary window actions, one class per type id. ReadWindowAction
 * makes an object from the type byte and calls its Read, which fills the members in stream order.
 * The member types matter beyond this header, because the field lists in the .cpp file derive the
 * stored width from them. Members start at zero, which is also what a field missing from an older
 * version gives.
 */
#pragma once

#include <cstdint>
#include <string>

#include "legacy/window_action.h"

// The ordinary window actions; each one's type id is also the only slot of
// a window's action table it may take, apart from slot 5.

class CWindowActionMove : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 0; }
  void Read(ByteReader& reader) override;

  // Declared in stream order, but the order here has no effect on decoding; the list in Read alone
  // sets it.
  uint32_t int1 = 0;
  uint32_t int2 = 0;
  float float1 = 0, float2 = 0, float3 = 0, float4 = 0, float5 = 0, float6 = 0;
  uint32_t int3 = 0;
};

class CWindowActionAlpha : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 1; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0;
  uint32_t int2 = 0;
};

class CWindowActionStretch : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 2; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0, float3 = 0, float4 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
};

class CWindowActionRotate : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 3; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  // float1 to float4 are zero for files before version 15, while float5 and float6 are always
  // stored.
  float float1 = 0, float2 = 0, float3 = 0, float4 = 0, float5 = 0, float6 = 0;
};

class CWindowActionShake : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 4; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0, float3 = 0, float4 = 0, float5 = 0, float6 = 0;
};

class CWindowActionScroll : public IWindowAction {
 public:
  // Id 5 has no class in this header: the factory decodes that byte as the custom-draw
  // CWindowActionWave, whose own id is 0x81.
  uint32_t GetTypeId() const override { return 6; }
  void Read(ByteReader& reader) override;

  float float1 = 0, float2 = 0, float3 = 0, float4 = 0, float5 = 0, float6 = 0;
  uint32_t int1 = 0;
  // Zero for files before version 11.
  float float7 = 0, float8 = 0, float9 = 0, float10 = 0;
};

class CWindowActionFlash : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 7; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0;
  uint32_t int2 = 0;
  uint8_t byte1 = 0;
  uint32_t int3 = 0;
  // Stored after int5, although declared before it.
  uint32_t int4 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
};

class CWindowActionVideo : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 8; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint8_t byte1 = 0;
  uint32_t int4 = 0;
  std::string text1;
};

class CWindowActionChange : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 9; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint32_t int4 = 0;
  uint8_t byte1 = 0;
};

// No layout fills all members. Check the version and mode before relying on one, since a 0 may
// just mean that the field was not stored.
class CWindowActionFrameAnim : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 10; }
  void Read(ByteReader& reader) override;

  // Stored from version 36 on; older files leave it 0, the same value as a stored mode 0.
  uint8_t mode = 0;
  uint32_t int1 = 0;
  // int2 and int3 are filled only from files up to version 4, int4 only up to version 35.
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint32_t int4 = 0;
  // Filled in mode 0 only; int6 to int9 are filled in modes 0 and 1.
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint32_t int7 = 0;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  // Filled in mode 2 only.
  std::string text1;
};

class CWindowActionSrcMove : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 11; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0, int2 = 0, int3 = 0, int4 = 0;
  float float1 = 0, float2 = 0, float3 = 0, float4 = 0;
  float float5 = 0, float6 = 0, float7 = 0, float8 = 0;
  uint32_t int5 = 0;
};

class CWindowActionZMove : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 12; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0;
};

class CWindowActionMozaic : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 13; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0;
  // The fields match CWindowActionAlpha in type and order, but the two classes have separate
  // lists, so a change to one does not reach the other.
  uint32_t int2 = 0;
};

class CWindowActionSpiral : public IWindowAction {
 public:
  uint32_t GetTypeId() const override { return 14; }
  void Read(ByteReader& reader) override;

  uint32_t int1 = 0;
  float float1 = 0, float2 = 0, float3 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint8_t byte1 = 0;
};
