#pragma once

#include <cstdint>
#include <string>

#include "storage/byte_reader.h"
#include "storage/byte_writer.h"
#include "storage/values.h"

// Character record carried by an event record. Members in declaration order;
// the file order differs (see ReadCharaData). Members that old versions do not
// store default to 0 unless the decoder supplies another value.
struct CharaData {
  float float1 = 0.0f;
  uint32_t int1 = 0;  // only in files up to version 36; never written again
  float float2 = 0.0f;
  uint32_t int2 = 0;
  uint32_t int3 = 0;
  float float3 = 0.0f;
  uint32_t int4 = 0;
  uint8_t byte1 = 0;
  uint32_t int5 = 0;
  uint32_t int6 = 0;
  uint32_t int7 = 0;  // 0 to 3
  float float4 = 0.0f;
  float float5 = 0.0f;
  uint32_t int8 = 0;
  uint32_t int9 = 0;
  uint32_t int10 = 0;
  uint32_t int11 = 0;
  uint32_t int12 = 0;
  uint8_t byte2 = 0;
  float float6 = 0.0f;
  uint32_t int13 = 0;
  uint32_t int14 = 0;
  uint32_t int15 = 0;
  uint8_t byte3 = 0;
  Block16 block1;
  Value64 pair1;
  uint32_t int16 = 0;
  uint8_t byte4 = 0;
  uint8_t byte5 = 0;
  int32_t int17 = 0;  // int17 to int19 are floats in files up to version 12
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

// Fills a new record from the layout of LoadedVersion; the reader ends right
// behind the record.
void ReadCharaData(ByteReader& reader, CharaData& record);
// Appends the version 41 layout.
void WriteCharaData(ByteWriter& writer, const CharaData& record);
