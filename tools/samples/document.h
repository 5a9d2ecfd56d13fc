#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/values.h"

// The sample builder's own picture of a save: every value that some format
// version stores, including the ones that newer versions drop, so that one
// document can be written in the layout of any version.
namespace samples {

// One window action as stored: the type byte, then the fields its class
// reads. Their values are dropped on conversion, so they come from `fill`.
struct Action {
  uint8_t type = 0xFF;  // a class's type byte, 5, the empty marker 0xFF or a byte naming no class
  uint32_t fill = 0;
  uint8_t mode = 0;                 // FrameAnim from version 36
  std::vector<Value64> pairs;       // FrameAnim mode 1
  std::string text;                 // Video, FrameAnim and SimpleText strings
  std::array<uint8_t, 72> image{};  // SimpleText before version 20
};

struct WindowTask {
  uint32_t int1 = 0;
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  int32_t int4 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint32_t int7 = 0;
  float float1 = 0;
  float float2 = 0;
  float float3 = 0;
  std::array<float, 3> retiredFloats{};  // up to version 15
  uint32_t int10 = 0;
  uint32_t int11 = 0;
  uint32_t int12 = 0;
  uint32_t int13 = 0;
  std::string text1;
  uint32_t retiredInt = 0;  // from version 29, before text2
  std::string text2;        // from version 29
  std::string text3;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  std::array<uint32_t, 4> retiredInts{};
  std::string retiredText;      // up to version 28
  uint8_t retiredByte = 0;      // up to version 28
  std::vector<Action> actions;  // by position; at most 255
};

// A class descriptor of a legacy object list.
struct LegacyObject {
  uint8_t classId = 0;             // 0 or 1
  uint32_t extra = 0;              // from version 33
  uint32_t objectId = 0;           // ClassID 1; never 0xFFFFFFFF when a task follows
  std::optional<WindowTask> task;  // ClassID 1; none writes the no-task marker
};

struct Store {
  std::vector<uint32_t> intVars;
  std::vector<std::string> stringVars;
  std::vector<bool> flagVars;
  std::vector<std::vector<uint32_t>> intArrays;
  std::vector<std::vector<std::string>> stringArrays;
  std::vector<std::vector<bool>> flagArrays;
  // Bits set above the last flag of every packed sequence; readers ignore them.
  uint8_t flagPadding = 0;
  std::vector<LegacyObject> objectVars;  // written where the version has a legacy list
};

struct Chara {
  float float1 = 0;
  uint32_t int1 = 0;  // up to version 36
  float float2 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  float float3 = 0;
  uint32_t int4 = 0;
  uint8_t byte1 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint32_t int7 = 0;
  float float4 = 0;
  float float5 = 0;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  uint32_t int10 = 0;
  uint32_t int11 = 0;
  uint32_t int12 = 0;
  uint8_t byte2 = 0;
  float float6 = 0;
  uint32_t int13 = 0;
  uint32_t int14 = 0;
  uint32_t int15 = 0;
  uint8_t byte3 = 0;
  Block16 block1;
  Value64 pair1;
  uint32_t int16 = 0;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  int32_t int17 = 0;  // floats up to version 12
  int32_t int18 = 0;
  int32_t int19 = 0;
  uint32_t int20 = 0;
  uint32_t int21 = 0;
  Block16 block2;
  Value64 pair2;
  uint32_t int22 = 0;
  uint32_t int23 = 0;
  std::string stringValue;
  uint32_t int24 = 0;
  uint32_t int25 = 0;
};

struct Event {
  uint32_t int1 = 0;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  float float1 = 0;
  uint32_t int4 = 0;
  uint32_t int5 = 0;
  Value64 pair1;
  Value64 retiredPair1;  // after pair1, up to version 24
  Value64 pair2;
  Value64 pair4;
  Value64 retiredPair2;  // after pair4, up to version 21
  Value64 pair3;
  Value64 pair5;
  uint32_t int6 = 0;
  std::array<uint32_t, 4> intArray{};
  uint32_t int7 = 0;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  uint32_t int10 = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  uint8_t flag3 = 0;
  uint8_t flag4 = 0;
  uint8_t flag5 = 0;
  uint8_t flag6 = 0;
  uint8_t flag7 = 0;
  uint8_t flag8 = 0;
  uint8_t retiredByte = 0;  // before flag9, versions 21 to 25
  uint8_t flag9 = 0;
  uint8_t hasChara = 0;  // nonzero exactly when chara is set
  std::optional<Chara> chara;
  std::vector<uint32_t> intList;
  std::array<uint32_t, 6> retiredInts{};             // after intList, up to version 34
  std::vector<std::pair<int32_t, uint32_t>> intMap;  // in file order; keys may repeat
};

// An entry of the event list: a record behind the marker 255, or empty
// behind any other marker.
struct EventEntry {
  std::optional<Event> event;
  uint8_t emptyMarker = 0;
};

struct Header {
  uint32_t int1 = 0;
  std::string text;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  uint32_t int4 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint8_t byte1 = 0;
  uint32_t int7 = 0;
  uint8_t byte2 = 0;
  uint8_t byte3 = 0;
  Value64 pair1;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  int32_t int8 = 0;  // 16 bits wide up to version 40
  uint32_t int9 = 0;
  std::vector<uint32_t> retired;  // up to version 26
};

struct Document {
  Header header;
  Store globalVariables;
  std::vector<std::pair<uint32_t, Store>> variableStores;  // in file order; keys may repeat
  Event globalEvent;
  std::vector<EventEntry> events;
};

}  // namespace samples
