#pragma once

#include <cstdint>
#include <vector>

#include "storage/byte_writer.h"
#include "tools/samples/document.h"

// Record encoders for any format version 0 to 41. Each writes exactly what a
// file of that version holds, dropped values included. A count that the
// version cannot store throws std::length_error.
namespace samples {

void WriteAction(ByteWriter& out, const Action& action, uint32_t version);
void WriteWindowTask(ByteWriter& out, const WindowTask& task, uint32_t version);
void WriteLegacyObject(ByteWriter& out, const LegacyObject& object, uint32_t version);
void WriteStore(ByteWriter& out, const Store& store, uint32_t version, bool withObjects);
void WriteChara(ByteWriter& out, const Chara& chara, uint32_t version);
void WriteEvent(ByteWriter& out, const Event& event, uint32_t version);
void WriteHeader(ByteWriter& out, const Header& header, uint32_t version);

// The float that files up to version 12 hold for int17 to int19. Values that
// float holds exactly get a quarter away from zero, so that the reader's
// truncation toward zero is what brings them back.
float StoredFloat(int32_t value);
// The reader's conversion of such a float: toward zero, NaN to 0, saturated
// at the bounds of the signed 32-bit range.
int32_t TruncatedInt(float value);

}  // namespace samples
