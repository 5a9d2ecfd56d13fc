#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "legacy/kvx_class.h"
#include "model/flag_arrays.h"
#include "model/store_arrays.h"
#include "model/string_list.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"

// One store of script variables. Integers are carried as their 32 bits and
// strings as their bytes; neither is ever interpreted.
struct VariableData {
  std::vector<uint32_t> intVars;
  StringList stringVars;
  std::vector<bool> flagVars;
  IntArrays intArrays;
  StringArrays stringArrays;
  FlagArrays flagArrays;
  // Legacy objects of old files; kept only until the store is cleared and
  // never written.
  std::vector<boost::shared_ptr<CKVXClass>> objectVars;

  void Clear();
};

// Appends one store in the layout of LoadedVersion to the record (flagVars is
// replaced). The legacy object list that ends the store is read only when
// withObjects is set. Every count is checked against the bytes left before
// storage is made for it, so a damaged count throws DecodeError at once.
void ReadVariableData(ByteReader& reader, VariableData& record, bool withObjects);
// Appends the version 41 layout; objectVars is left out.
void WriteVariableData(ByteWriter& writer, const VariableData& record);

// Replaces flags with the count and packed bits at the reader.
void ReadPackedFlags(ByteReader& reader, std::vector<bool>& flags);
// A 4-byte count, then the flags eight to a byte, lowest bit first.
void WritePackedFlags(ByteWriter& writer, const std::vector<bool>& flags);
