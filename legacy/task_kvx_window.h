#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "legacy/object_pool.h"
#include "legacy/window_action.h"
#include "storage/byte_reader.h"

// A window task that old saves kept behind a class descriptor. It is decoded
// only to pass it; nothing reads its values but int4.
class CTaskKVXWindow {
 public:
  SAVECONV_POOLED_OBJECT

  // Slot 5 takes any action; every other slot only the action whose type id
  // is its index.
  static constexpr size_t kActionSlots = 17;
  static constexpr size_t kAnyActionSlot = 5;

  virtual ~CTaskKVXWindow() = default;

  // Decodes one window task into this window, which must already be held by
  // its final owner: the actions keep a pointer to it.
  void Read(ByteReader& reader);

  int32_t assignedValue = 0;  // set by the class descriptor, not in the stream
  uint32_t int1 = 0;
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  int32_t int4 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint32_t int7 = 0;
  uint32_t derived1 = 0;
  uint32_t derived2 = 0;
  float float1 = 0;
  float float2 = 0;
  float float3 = 0;
  std::string text1;
  std::string text2;
  std::string text3;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  uint32_t int10 = 0;
  uint32_t int11 = 0;
  uint32_t int12 = 0;
  uint32_t int13 = 0;
  std::array<boost::shared_ptr<IWindowAction>, kActionSlots> actions;
};
