#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "legacy/window_action.h"

// The custom-draw window actions. A window keeps one only at position 5 of
// its action list, the one slot that takes any action.

class CWindowActionWave : public IWindowActionCustomDraw {
 public:
  uint32_t GetTypeId() const override { return 0x81; }
  void Read(ByteReader& reader) override;

  float float1 = 0, float2 = 0, float3 = 0, float4 = 0;
  uint8_t byte1 = 0;
};

class CWindowActionShutter : public IWindowActionCustomDraw {
 public:
  uint32_t GetTypeId() const override { return 0x83; }
  void Read(ByteReader&) override {}
};

class CWindowActionTriangle : public IWindowActionCustomDraw {
 public:
  uint32_t GetTypeId() const override { return 0x85; }
  void Read(ByteReader&) override {}
  virtual bool QueryC() const { return false; }

  float float1 = 0, float2 = 0, float3 = 0;
  std::vector<boost::shared_ptr<void>> items;
};

// Stores nothing: its text style and text are read and dropped.
class CWindowActionSimpleText : public IWindowActionCustomDraw {
 public:
  uint32_t GetTypeId() const override { return 0x86; }
  void Read(ByteReader& reader) override;
};
