#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <vector>

#include "model/chara_data.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"
#include "storage/values.h"

// Event state record. A default-constructed record is the initial state that
// ReadEventData expects.
struct EventData {
  uint32_t int1 = 0;
  uint32_t int2 = 0;  // its value 1 sets flag7 and flag8 in files that lack them
  uint32_t int3 = 0;
  float float1 = 0.0f;
  uint32_t int4 = 0;
  uint32_t int5 = 0;
  Value64 pair1;
  Value64 pair2;
  Value64 pair3;
  Value64 pair4;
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
  uint8_t flag9 = 0;
  uint8_t hasChara = 0;  // nonzero exactly when chara is present
  std::vector<uint32_t> intList;
  std::map<int32_t, uint32_t> intMap;
  boost::shared_ptr<CharaData> chara;
};

// Fills the record from the layout of LoadedVersion; the reader ends right
// behind the record.
void ReadEventData(ByteReader& reader, EventData& record);
// Appends the version 41 layout.
void WriteEventData(ByteWriter& writer, const EventData& record);
