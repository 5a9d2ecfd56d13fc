#pragma once

// Test-side writers that lay out both records as a file of a given format
// version holds them, and sample records whose members all differ, so that a
// field read into the wrong member or from the wrong place shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/chara_data.h"
#include "model/event_data.h"

namespace test_records {

// Every member distinct and nonzero; int7 within 0 to 3; int17 to int19 exact
// as floats; stringValue as given.
CharaData SampleChara(const std::string& text = "chara");
// What a decoder must make of SampleChara-like input in that version: members
// the version lacks take their defaults.
CharaData CharaAsDecoded(uint32_t version, CharaData record);
// Versions up to 12 store int17 to int19 as floats: oldFloats replaces them
// there when given, otherwise the integers are written as floats.
std::vector<uint8_t> CharaBytes(uint32_t version, const CharaData& record,
                                std::optional<std::array<float, 3>> oldFloats = {});

// Every member distinct; int2 is 1; no character record; two list values and
// two map pairs.
EventData SampleEvent();
EventData EventAsDecoded(uint32_t version, EventData record);
// Everything up to hasChara and the character record it announces.
void WriteEventHead(ByteWriter& writer, uint32_t version, const EventData& record);
std::vector<uint8_t> EventBytes(uint32_t version, const EventData& record);

// Decode with LoadedVersion set; a reader that does not end exactly behind
// the record fails the calling test.
CharaData DecodeChara(uint32_t version, const std::vector<uint8_t>& bytes);
EventData DecodeEvent(uint32_t version, const std::vector<uint8_t>& bytes);

std::vector<uint8_t> Written(const CharaData& record);
std::vector<uint8_t> Written(const EventData& record);

}  // namespace test_records
