#include "model/variable_data.h"

#include <span>

#include "storage/coding.h"
#include "storage/loaded_version.h"

namespace {

// Up to version 40 every count of a store is 16 bits wide, read as unsigned
// (FF FF is 65535); from version 41 it is 32 bits. (The event record's counts
// are another thing: see event_data.cpp.) The width is taken from
// LoadedVersion once per store, not per count: where thread-locals are
// emulated (the MinGW build), each read of it is a call.
class StoreCounts {
 public:
  StoreCounts() : short_(LoadedVersion < 41u) {}

  uint64_t Width() const { return short_ ? 2 : 4; }

  uint32_t Read(ByteReader& reader) const {
    if (short_) return static_cast<uint16_t>(reader.ReadI16());
    return reader.ReadU32();
  }

  // A count followed by elements of at least minBytes each; throws before
  // any storage is made when the payload cannot hold them.
  uint32_t ReadOf(ByteReader& reader, uint64_t minBytes) const {
    const uint32_t count = Read(reader);
    reader.Expect(count * minBytes);
    return count;
  }

 private:
  bool short_;
};

void ReadInts(ByteReader& reader, StoreCounts counts, std::vector<uint32_t>& values) {
  const uint32_t count = counts.ReadOf(reader, 4);
  const uint8_t* in = reader.ReadBytes(size_t{count} * 4).data();
  const size_t at = values.size();
  values.resize(at + count);
  for (size_t i = 0; i < count; ++i) values[at + i] = DecodeFixed32(in + 4 * i);
}

void ReadStrings(ByteReader& reader, StoreCounts counts, StringList& values) {
  const uint32_t count = counts.ReadOf(reader, 1);
  values.AppendEncoded(reader.ReadStringBlock(count));
}

void ReadFlags(ByteReader& reader, StoreCounts counts, std::vector<bool>& flags) {
  const uint32_t count = counts.Read(reader);
  reader.Expect((uint64_t{count} + 7) / 8);
  flags.assign(count, false);
  uint8_t bits = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i % 8 == 0) bits = reader.ReadU8();
    flags[i] = (bits >> (i % 8)) & 1;
  }
}

// One integer or flag array as a store holds it: its count, then the bytes
// of its elements.
struct StoredArray {
  uint32_t count;
  std::span<const uint8_t> bytes;
};

StoredArray ReadIntArray(ByteReader& reader, StoreCounts counts) {
  const uint32_t count = counts.ReadOf(reader, 4);
  return {count, reader.ReadBytes(size_t{count} * 4)};
}

StringBlock ReadStringArray(ByteReader& reader, StoreCounts counts) {
  return reader.ReadStringBlock(counts.ReadOf(reader, 1));
}

StoredArray ReadFlagArray(ByteReader& reader, StoreCounts counts) {
  const uint32_t count = counts.Read(reader);
  return {count, reader.ReadBytes((size_t{count} + 7) / 8)};
}

// Reads a count, then that many arrays with readOne, each appended to block
// by append. They are read ahead and rewound first, so that the block is made
// once at its size: a block grown append by append costs a copy and a heap
// block at every step. Both passes read alike, so a damaged array throws
// before anything is kept.
template <class Block, class ReadOne, class Append>
void ReadArrays(ByteReader& reader, StoreCounts counts, Block& block, ReadOne readOne,
                Append append) {
  const uint32_t arrays = counts.ReadOf(reader, counts.Width());
  const size_t start = reader.Position();
  for (uint32_t i = 0; i < arrays; ++i) readOne(reader, counts);
  // As stored, each with its count widened to 4 bytes.
  block.Reserve(reader.Position() - start + static_cast<size_t>(arrays * (4 - counts.Width())));
  reader.Rewind(start);
  for (uint32_t i = 0; i < arrays; ++i) append(block, readOne(reader, counts));
}

void WriteInts(ByteWriter& writer, const std::vector<uint32_t>& values) {
  writer.WriteU32(static_cast<uint32_t>(values.size()));
  writer.WriteU32s(values);
}

void WriteStrings(ByteWriter& writer, const StringList& values) {
  writer.WriteU32(static_cast<uint32_t>(values.size()));
  writer.WriteBytes(values.encoded());  // each string with its zero byte
}

}  // namespace

void VariableData::Clear() {
  intVars.clear();
  stringVars.clear();
  flagVars.clear();
  intArrays.clear();
  stringArrays.clear();
  flagArrays.clear();
  objectVars.clear();
}

void ReadPackedFlags(ByteReader& reader, std::vector<bool>& flags) {
  ReadFlags(reader, StoreCounts(), flags);
}

void WritePackedFlags(ByteWriter& writer, const std::vector<bool>& flags) {
  writer.WriteU32(static_cast<uint32_t>(flags.size()));
  uint8_t bits = 0;
  unsigned position = 0;
  for (bool flag : flags) {
    if (flag) bits |= static_cast<uint8_t>(1u << position);
    position = (position + 1) % 8;
    if (position == 0) {
      writer.WriteU8(bits);
      bits = 0;
    }
  }
  if (position != 0) writer.WriteU8(bits);
}

void ReadVariableData(ByteReader& reader, VariableData& record, bool withObjects) {
  const StoreCounts counts;
  ReadInts(reader, counts, record.intVars);
  ReadStrings(reader, counts, record.stringVars);
  ReadFlags(reader, counts, record.flagVars);

  // Each kind of array is kept as one block, as version 41 encodes it.
  ReadArrays(
      reader, counts, record.intArrays, ReadIntArray,
      [](IntArrays& block, StoredArray array) { block.AppendEncoded(array.count, array.bytes); });
  ReadArrays(reader, counts, record.stringArrays, ReadStringArray,
             [](StringArrays& block, const StringBlock& array) { block.AppendEncoded(array); });
  ReadArrays(
      reader, counts, record.flagArrays, ReadFlagArray,
      [](FlagArrays& block, StoredArray array) { block.AppendPacked(array.count, array.bytes); });

  if (!withObjects) return;
  const uint32_t objects = counts.ReadOf(reader, 1);  // a ClassID byte at least
  record.objectVars.reserve(record.objectVars.size() + objects);
  for (uint32_t i = 0; i < objects; ++i) record.objectVars.push_back(ReadClassObject(reader));
}

void WriteVariableData(ByteWriter& writer, const VariableData& record) {
  WriteInts(writer, record.intVars);
  WriteStrings(writer, record.stringVars);
  WritePackedFlags(writer, record.flagVars);
  writer.WriteU32(static_cast<uint32_t>(record.intArrays.size()));
  writer.WriteBytes(record.intArrays.encoded());  // each array with its count
  writer.WriteU32(static_cast<uint32_t>(record.stringArrays.size()));
  writer.WriteBytes(record.stringArrays.encoded());
  writer.WriteU32(static_cast<uint32_t>(record.flagArrays.size()));
  writer.WriteBytes(record.flagArrays.encoded());  // each sequence with its count
}
