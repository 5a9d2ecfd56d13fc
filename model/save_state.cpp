#include "model/save_state.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "legacy/object_pool.h"
#include "platform/platform.h"
#include "storage/byte_writer.h"
#include "storage/coding.h"
#include "storage/container.h"
#include "storage/loaded_version.h"

namespace {

// The room of this thread's document: freed with the thread's storage, and
// the document in it never destroyed (see saveState).
alignas(SaveState) thread_local std::byte documentRoom[sizeof(SaveState)];

}  // namespace

thread_local SaveState& saveState = *::new (documentRoom) SaveState;

void ReleaseDocumentRoom() { object_pool::ReleaseThreadPool(); }

ThreadDocument::~ThreadDocument() {
  // An empty document holds nothing on the heap.
  std::destroy_at(&saveState);
  std::construct_at(&saveState);
  object_pool::ReleaseThreadPool();
}

namespace {

// Length of the payload last decoded on this thread: the version 41 payload
// written from it is about as long, so the writer, and the image made in
// memory, reserve that much (and a quarter more for counts that grow from 2
// to 4 bytes) instead of doubling their way up.
constinit thread_local size_t decodedPayloadSize = 0;

// The store map and event list counts, the store keys and int8: a 16-bit
// value sign-extended to 32 bits up to version 40 (FF FF is 0xFFFFFFFF), a
// 32-bit value from version 41.
uint32_t ReadSignExtended16Or32(ByteReader& reader) {
  if (LoadedVersion >= 41u) return reader.ReadU32();
  return static_cast<uint32_t>(static_cast<int32_t>(reader.ReadI16()));
}

void ReadHeader(ByteReader& reader, SaveHeader& header) {
  const uint32_t v = LoadedVersion;
  // int1 opens the header from version 34 on and follows int7 before that; the two tests exclude
  // each other, so it is read exactly once.
  if (v >= 34u) header.int1 = reader.ReadU32();
  header.text = reader.ReadString();
  header.int2 = reader.ReadU32();
  header.int3 = reader.ReadU32();
  header.int4 = reader.ReadU32();
  header.int5 = reader.ReadU32();
  header.byte1 = reader.ReadU8();
  header.int6 = reader.ReadU32();
  // A field that the version lacks consumes no bytes and gets a fixed value: version 25 takes int7
  // and byte3 as 1 but reads int9 and byte2.
  header.int7 = v >= 28u ? reader.ReadU32() : 1;
  if (v <= 33u) header.int1 = reader.ReadU32();
  header.int9 = v >= 20u ? reader.ReadU32() : 0;
  header.byte2 = v >= 21u ? reader.ReadU8() : 0;
  header.byte3 = v >= 38u ? reader.ReadU8() : 1;
  header.pair1 = v >= 38u ? reader.ReadValue64() : Value64{};
  if (v <= 26u) {
    // A list that later versions dropped.
    const uint32_t retired = reader.ReadU32();
    // Multiplied in 64 bits: a count of 0x40000000 would wrap to 0 in 32 and leave the reader in
    // front of the list.
    reader.Skip(uint64_t{4} * retired);
  }
  header.int8 = static_cast<int32_t>(ReadSignExtended16Or32(reader));
  header.byte4 = v >= 14u ? reader.ReadU8() : 1;
  header.byte5 = v >= 14u ? reader.ReadU8() : 1;
}

void ReadStoreMap(ByteReader& reader) {
  const int32_t count = static_cast<int32_t>(ReadSignExtended16Or32(reader));
  // A negative count, such as FF FF in version 40, means no stores here, whereas ReadEventList
  // throws on one.
  if (count <= 0) return;
  reader.Expect(static_cast<uint64_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t key = ReadSignExtended16Or32(reader);
    boost::shared_ptr<VariableData> store(new VariableData);
    // In version 40 these stores still end with an object list while the global store does not, so
    // this limit is one higher than the one in DecodeSave.
    ReadVariableData(reader, *store, LoadedVersion < 41u);
    saveState.variableStores[key] = std::move(store);  // a repeated key: the later store wins
  }
}

void ReadEventList(ByteReader& reader) {
  const uint64_t at = reader.Position();
  const int32_t count = static_cast<int32_t>(ReadSignExtended16Or32(reader));
  if (count < 0) throw DecodeError("negative event count", at);
  reader.Expect(static_cast<uint64_t>(count));  // a marker byte each
  // After a reset the new entries are null, and a marker other than 255 leaves its entry so. The
  // entry still keeps its place, and is written back with marker 0.
  saveState.events.resize(static_cast<size_t>(count));
  for (auto& entry : saveState.events) {
    if (reader.ReadU8() != 255) continue;
    boost::shared_ptr<EventData> record(new EventData);
    ReadEventData(reader, *record);
    entry = std::move(record);
  }
}

}  // namespace

// Needed before each decode: ReadVariableData appends to the global store and ReadStoreMap adds to
// the map, so data of the previous file would otherwise remain.
void ResetSaveState() {
  saveState.header = SaveHeader{};
  saveState.globalVariables.Clear();
  saveState.variableStores.clear();
  saveState.globalEvent = EventData{};
  saveState.events.clear();
  decodedPayloadSize = 0;
}

namespace {

// Peeks without moving the reader, so DecodeSave can still read the magic; the length is tested
// before head is dereferenced.
bool OpensWithMagic(const ByteReader& payload) {
  const uint8_t* head = payload.bytes().data() + payload.Position();
  return payload.Remaining() >= 2 && (head[0] | head[1] << 8) == kSaveMagic;
}

}  // namespace

std::optional<uint32_t> PayloadVersion(const ByteReader& payload) {
  if (!OpensWithMagic(payload) || payload.Remaining() < kPayloadHeadSize) return std::nullopt;
  return DecodeFixed32(payload.bytes().data() + payload.Position() + 2);
}

LoadRefusal PayloadRefusal(const ByteReader& payload) {
  const size_t left = payload.Remaining();
  if (left == 0) return LoadRefusal::kEmpty;
  // A head cut short is left to the reads, which throw.
  if (left < 2) return LoadRefusal::kNone;
  if (!OpensWithMagic(payload)) return LoadRefusal::kNotASave;
  const std::optional<uint32_t> version = PayloadVersion(payload);
  // Without a whole version the answer is kNone, so a head cut short after the magic also goes on
  // to the reads.
  return version && *version > kSaveVersion ? LoadRefusal::kNewer : LoadRefusal::kNone;
}

bool DecodeSave(ByteReader& payload) {
  decodedPayloadSize = payload.Remaining();
  if (PayloadRefusal(payload) != LoadRefusal::kNone) return false;
  payload.ReadI16();
  LoadedVersion = payload.ReadU32();
  ReadVariableData(payload, saveState.globalVariables, LoadedVersion < 40u);
  ReadHeader(payload, saveState.header);
  ReadStoreMap(payload);
  ReadEventData(payload, saveState.globalEvent);
  ReadEventList(payload);
  return true;  // bytes after the last event are ignored
}

bool LoadSave(const std::string& path) {
  LoadReport report;
  return LoadSave(path, report);
}

bool LoadSave(const std::string& path, LoadReport& report) {
  ResetSaveState();
  ByteReader payload;
  report = LoadReport{};
  report.fileSize = ReadContainer(path, payload);
  // Version and refusal are taken before DecodeSave, which moves the reader past the head and may
  // throw; after a throw they stay in the report with loaded still false.
  report.version = PayloadVersion(payload);
  report.refusal = PayloadRefusal(payload);
  report.loaded = DecodeSave(payload);
  return report.loaded;
}

namespace {

// Follows the order in which ReadHeader and DecodeSave read version 41, so a change to either side
// needs the same change on the other.
void EncodeTo(ByteWriter& writer) {
  const SaveHeader& header = saveState.header;
  writer.WriteI16(kSaveMagic);
  writer.WriteU32(kSaveVersion);
  WriteVariableData(writer, saveState.globalVariables);
  writer.WriteU32(header.int1);
  writer.WriteString(header.text);
  writer.WriteU32(header.int2);
  writer.WriteU32(header.int3);
  writer.WriteU32(header.int4);
  writer.WriteU32(header.int5);
  writer.WriteU8(header.byte1);
  writer.WriteU32(header.int6);
  writer.WriteU32(header.int7);
  writer.WriteU32(header.int9);
  writer.WriteU8(header.byte2);
  writer.WriteU8(header.byte3);
  writer.WriteValue64(header.pair1);
  writer.WriteU32(static_cast<uint32_t>(header.int8));
  writer.WriteU8(header.byte4);
  writer.WriteU8(header.byte5);
  writer.WriteU32(static_cast<uint32_t>(saveState.variableStores.size()));
  // The map yields ascending unsigned keys, so a file that held its stores in another order is not
  // reproduced byte for byte.
  for (const auto& [key, store] : saveState.variableStores) {
    writer.WriteU32(key);
    WriteVariableData(writer, *store);
  }
  WriteEventData(writer, saveState.globalEvent);
  writer.WriteU32(static_cast<uint32_t>(saveState.events.size()));
  for (const auto& record : saveState.events) {
    writer.WriteU8(record ? 255 : 0);
    if (record) WriteEventData(writer, *record);
  }
}

}  // namespace

std::vector<uint8_t> EncodeSave() {
  ByteWriter writer;
  // A decoded payload of 1000 bytes reserves 1250; with none decoded since the reset this is 0.
  writer.Reserve(decodedPayloadSize + decodedPayloadSize / 4);
  EncodeTo(writer);
  return writer.Take();
}

std::vector<uint8_t> EncodeImage() {
  return ImageFromSource(
      [](ByteSink& sink) {
        ByteWriter writer(sink, kWritePieceSize);
        EncodeTo(writer);
        writer.Flush();
      },
      decodedPayloadSize + decodedPayloadSize / 4);
}

ContainerWrite WriteSave(const std::string& path) {
  return WriteContainer(path, [](ByteSink& sink) {
    ByteWriter writer(sink, kWritePieceSize);
    EncodeTo(writer);
    writer.Flush();
  });
}
