#include "legacy/task_kvx_window.h"

#include <utility>

#include "legacy/window_action_factory.h"
#include "storage/loaded_version.h"

void CTaskKVXWindow::Read(ByteReader& reader) {
  const uint32_t v = LoadedVersion;
  int1 = reader.ReadU32();
  byte1 = reader.ReadU8();
  byte2 = reader.ReadU8();
  int2 = reader.ReadU32();
  int3 = reader.ReadU32();
  int4 = static_cast<int32_t>(reader.ReadU32());
  int5 = reader.ReadU32();
  int6 = reader.ReadU32();
  int7 = reader.ReadU32();
  float1 = v >= 15u ? reader.ReadF32() : 0.0f;
  float2 = v >= 15u ? reader.ReadF32() : 0.0f;
  float3 = reader.ReadF32();
  if (v < 16u) reader.Skip(3 * 4);  // three dropped floats
  int10 = reader.ReadU32();
  int11 = reader.ReadU32();
  int12 = reader.ReadU32();
  int13 = reader.ReadU32();
  text1 = reader.ReadString();
  if (v >= 29u) reader.ReadU32();  // dropped
  text2 = v >= 29u ? reader.ReadString() : std::string();
  text3 = reader.ReadString();
  if (text1.empty() && text3.empty()) derived1 = derived2 = 1;
  int8 = reader.ReadU32();
  int9 = reader.ReadU32();
  reader.Skip(4 * 4);  // four dropped integers
  if (v < 29u) {
    reader.ReadString();  // dropped
    reader.ReadU8();      // dropped
  }

  actions = {};
  const uint8_t count = reader.ReadU8();
  for (size_t position = 0; position < count; ++position) {
    // Every action is read in full, kept or not, so the next one starts right.
    boost::shared_ptr<IWindowAction> action = ReadWindowAction(this, reader);
    if (!action) continue;
    const bool fits = position == kAnyActionSlot || action->GetTypeId() == position;
    // Only custom-draw ids can match a position past the table; those are dropped.
    if (fits && position < kActionSlots) actions[position] = std::move(action);
  }
}
