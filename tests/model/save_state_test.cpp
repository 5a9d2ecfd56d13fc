/*
 * Checks the save model against payloads laid out byte by byte for each format version,
 * independently of the sample builder. Payload assembles the bytes, Decode loads them into the
 * global saveState, and the tests look at its fields and at what EncodeSave writes, which is in
 * version 41 layout whatever was loaded. saveState and LoadedVersion are shared by all tests, so a
 * test has to start from a reset or freshly assigned state. The SaveFiles tests take the same path
 * through real files in a temporary directory.
 */
#include "model/save_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "legacy/object_pool.h"
#include "storage/byte_writer.h"
#include "storage/loaded_version.h"
#include "tests/support/bytes.h"

namespace {

// Builds a payload as a file of one format version lays it out.
class Payload : public ByteChain<Payload> {
 public:
  // Writes the 6 bytes that open a payload, magic and then version. The magic can be replaced to
  // build payloads that must be refused.
  explicit Payload(uint32_t version, int16_t magic = kSaveMagic)
      : ByteChain(version), version_(version) {
    I16(magic).U32(version);
  }
  uint32_t version() const { return version_; }
  // A store without content is just its counts, six of them, or seven where the version also has
  // the list of legacy objects.
  Payload& EmptyStore(bool withObjects) {
    for (int i = 0; i < (withObjects ? 7 : 6); ++i) Count(0);
    return *this;
  }
  // An event record of this version with every value 0: no character
  // record, an empty list and an empty map.
  Payload& EmptyEvent() {
    const uint32_t v = version_;
    // The sizes go up and down between versions, so they are looked up, not computed. Versions 37
    // to 41 share 118 bytes, even though Count changes from 2 to 4 bytes at 41.
    size_t size = v <= 2    ? 134
                  : v <= 9  ? 135
                  : v <= 11 ? 136
                  : v <= 20 ? 140
                  : v == 21 ? 142
                  : v <= 23 ? 135
                  : v == 24 ? 139
                  : v == 25 ? 131
                  : v <= 34 ? 130
                  : v <= 36 ? 106
                            : 118;
    return Zeros(size);
  }

 private:
  uint32_t version_;
};

// Header values in file order; which of them a version stores, and where,
// is the subject of the table below. Run stands for text, int2, int3, int4,
// int5, byte1, int6, which every version stores in this order.
enum Field { Int1, Run, Int7, Int9, Byte2, Byte3, Pair1, Retired, Int8, Byte4, Byte5 };

struct HeaderLayout {
  // Both ends belong to the range.
  uint32_t first, last;
  std::vector<Field> order;
};

// The ranges join up from 0 to 41. Versions 38 to 41 can share a row although int8 is wider in 41,
// because only the order is kept here and WriteHeader picks the width through Count.
const std::vector<HeaderLayout>& HeaderLayouts() {
  static const std::vector<HeaderLayout> layouts = {
      {0, 13, {Run, Int1, Retired, Int8}},
      {14, 19, {Run, Int1, Retired, Int8, Byte4, Byte5}},
      {20, 20, {Run, Int1, Int9, Retired, Int8, Byte4, Byte5}},
      {21, 26, {Run, Int1, Int9, Byte2, Retired, Int8, Byte4, Byte5}},
      {27, 27, {Run, Int1, Int9, Byte2, Int8, Byte4, Byte5}},
      {28, 33, {Run, Int7, Int1, Int9, Byte2, Int8, Byte4, Byte5}},
      {34, 37, {Int1, Run, Int7, Int9, Byte2, Int8, Byte4, Byte5}},
      {38, 41, {Int1, Run, Int7, Int9, Byte2, Byte3, Pair1, Int8, Byte4, Byte5}},
  };
  return layouts;
}

// The reference points into the static table and stays valid for the whole run. A version above 41
// has no row and throws.
const std::vector<Field>& HeaderOrder(uint32_t version) {
  for (const auto& layout : HeaderLayouts())
    if (version >= layout.first && version <= layout.last) return layout.order;
  throw std::logic_error("no header layout");
}

// A header whose stored values all differ from each other and from the
// defaults; int8 is negative so that its sign extension shows.
SaveHeader SampleHeader(uint32_t version) {
  SaveHeader h;
  h.int1 = 0xA1000001;
  // Bytes above 0x7F show whether the text passes through unchanged.
  h.text = "\x83\x5A\x81\x5B\xFF";
  h.int2 = 0xA2000002;
  h.int3 = 0xA3000003;
  h.int4 = 0xA4000004;
  h.int5 = 0xA5000005;
  h.int6 = 0xA6000006;
  h.byte1 = 0xB1;
  h.int7 = 0xA7000007;
  h.byte2 = 0xB2;
  h.byte3 = 0xB3;
  h.pair1 = {0xC1000001, 0xC2000002};
  h.byte4 = 0xB4;
  h.byte5 = 0xB5;
  // Up to version 40 the field has 2 bytes: -2 is stored as FE FF and would read as 65534 without
  // sign extension. Version 41 has 4 bytes, so the value there uses both the highest and the
  // lowest.
  h.int8 = version <= 40 ? -2 : static_cast<int32_t>(0x80000008);
  h.int9 = 0xA9000009;
  return h;
}

void WriteHeader(Payload& p, const SaveHeader& h) {
  // The order comes from the table for the payload's own version, so a field that version lacks is
  // left out without a test here.
  for (Field f : HeaderOrder(p.version())) {
    switch (f) {
      case Int1:
        p.U32(h.int1);
        break;
      case Run:
        p.Str(h.text).U32(h.int2).U32(h.int3).U32(h.int4).U32(h.int5).U8(h.byte1).U32(h.int6);
        break;
      case Int7:
        p.U32(h.int7);
        break;
      case Int9:
        p.U32(h.int9);
        break;
      case Byte2:
        p.U8(h.byte2);
        break;
      case Byte3:
        p.U8(h.byte3);
        break;
      case Pair1:
        p.U32(h.pair1.first).U32(h.pair1.second);
        break;
      case Retired:
        // A count of 3 with its integers. The model has no field for them, so the decoder must
        // step over 16 bytes; the nonzero values would show up in int8 or a later field if it
        // stepped wrongly.
        p.U32(3).U32(0xEE000001).U32(0xEE000002).U32(0xEE000003);
        break;
      case Int8:
        p.Count(static_cast<uint32_t>(h.int8));
        // Count narrows the value to the version's width, which turns -2 into FE FF up to version
        // 40.
        break;
      case Byte4:
        p.U8(h.byte4);
        break;
      case Byte5:
        p.U8(h.byte5);
        break;
    }
  }
}

// What a version makes of SampleHeader: what it does not store takes its
// default.
SaveHeader HeaderAsDecoded(uint32_t version) {
  // Starts from the full sample and puts the default wherever the version's order lacks the field.
  // Version 20, for example, stores Int9 but not Byte2, so int9 keeps 0xA9000009 and byte2 becomes
  // 0. Not every default is 0: int7, byte3, byte4 and byte5 become 1.
  SaveHeader h = SampleHeader(version);
  const std::vector<Field>& order = HeaderOrder(version);
  auto stored = [&](Field f) { return std::find(order.begin(), order.end(), f) != order.end(); };
  if (!stored(Int7)) h.int7 = 1;
  if (!stored(Int9)) h.int9 = 0;
  if (!stored(Byte2)) h.byte2 = 0;
  if (!stored(Byte3)) h.byte3 = 1;
  if (!stored(Pair1)) h.pair1 = {0, 0};
  if (!stored(Byte4)) h.byte4 = 1;
  if (!stored(Byte5)) h.byte5 = 1;
  return h;
}

// The header as version 41 writes it.
Bytes HeaderBytes41(const SaveHeader& h) {
  Payload p(41);
  WriteHeader(p, h);
  Bytes bytes = p.Take();
  // Drops the magic and version that the Payload constructor put in front.
  return Bytes(bytes.begin() + 6, bytes.end());
}

// A payload of the version with everything empty around the header.
Payload StartPayload(uint32_t version) {
  Payload p(version);
  // The global store has its object list up to version 39, one version less than the stores in the
  // map.
  p.EmptyStore(version < 40);
  WriteHeader(p, SampleHeader(version));
  return p;
}

// Decodes from a fresh state; the payload must be used up.
void Decode(const Bytes& payload) {
  // ASSERT_TRUE leaves only this helper, so after a refused payload the calling test still runs
  // on, with its own checks failing on an incomplete state.
  saveState = SaveState{};
  ByteReader reader(payload);
  ASSERT_TRUE(DecodeSave(reader));
  EXPECT_TRUE(reader.AtEnd());
}

Bytes Slice(const Bytes& bytes, size_t from, size_t size) {
  // A range beyond the end gives an empty result, so output that is too short fails the comparison
  // instead of being read past its end.
  if (from + size > bytes.size()) return {};
  return Bytes(bytes.begin() + from, bytes.begin() + from + size);
}

// Magic 5 in two bytes, then version 41 (0x29) in four, both little-endian.
const Bytes kHead41 = {0x05, 0x00, 0x29, 0x00, 0x00, 0x00};

TEST(SaveState, HeaderOfEveryVersionIsReadInItsOrderAndWrittenInVersion41Order) {
  for (uint32_t version = 0; version <= 41; ++version) {
    SCOPED_TRACE(version);
    Payload p = StartPayload(version);
    // After the header come an empty store map, the global event record and an empty event list,
    // the least a payload can end with.
    Decode(p.Count(0).EmptyEvent().Count(0).Take());
    EXPECT_EQ(LoadedVersion, version);
    EXPECT_EQ(saveState.header, HeaderAsDecoded(version));

    const Bytes out = EncodeSave();
    const Bytes header = HeaderBytes41(HeaderAsDecoded(version));
    EXPECT_EQ(Slice(out, 0, 6), kHead41);
    // The empty global store is six 4-byte counts, which puts the header at offset 30.
    EXPECT_EQ(Slice(out, 6, 24), Bytes(24, 0));
    EXPECT_EQ(Slice(out, 30, header.size()), header);
    // After the header remain the store map's count, the global event of 118 bytes and the event
    // count, so nothing else may have been written.
    EXPECT_EQ(out.size(), 30 + header.size() + 4 + 118 + 4);
  }
}

TEST(SaveState, StoreMapKeysAreUnsignedAndTheLaterDuplicateWins) {
  // withObjects: the global store below version 40, each map store below 41.
  for (uint32_t version : {39u, 40u, 41u}) {
    SCOPED_TRACE(version);
    Payload p(version);
    // The three versions cover the possible combinations: 39 has object lists in both places, 40
    // only in the map's stores, 41 in neither.
    const bool globalObjects = version < 40, storeObjects = version < 41;
    // One empty descriptor in each store that has the list (ClassID 0, extra).
    auto store = [&](uint32_t value, bool objects) {
      // One integer, then the other five counts as zeros, at 2 or 4 bytes each.
      p.Count(1).U32(value).Zeros(5 * (version <= 40 ? 2 : 4));
      if (objects) p.Count(1).U8(0).U32(0);
    };
    store(0xAAAA, globalObjects);
    WriteHeader(p, SampleHeader(version));
    p.Count(3);
    // In versions 39 and 40 this key is stored as FF FF and is looked up below as 0xFFFFFFFF, so
    // the decoder has to extend the sign before it treats the key as unsigned.
    p.Count(0xFFFFFFFF);
    store(1, storeObjects);
    // Key 2 comes twice with values 2 and 3; the map must end up with two stores and the value 3.
    p.Count(2);
    store(2, storeObjects);
    p.Count(2);
    store(3, storeObjects);
    Decode(p.EmptyEvent().Count(0).Take());

    EXPECT_EQ(saveState.globalVariables.intVars, std::vector<uint32_t>{0xAAAA});
    EXPECT_EQ(saveState.globalVariables.objectVars.size(), globalObjects ? 1u : 0u);
    ASSERT_EQ(saveState.variableStores.size(), 2u);
    const VariableData& last = *saveState.variableStores.at(0xFFFFFFFF);
    EXPECT_EQ(last.intVars, std::vector<uint32_t>{1});
    EXPECT_EQ(last.objectVars.size(), storeObjects ? 1u : 0u);
    EXPECT_EQ(saveState.variableStores.at(2)->intVars, std::vector<uint32_t>{3});

    // Written in ascending unsigned key order, without the legacy lists.
    ByteWriter map;
    map.WriteU32(2);
    // Signed order would put 0xFFFFFFFF, as -1, before 2.
    for (auto [key, value] : {std::pair<uint32_t, uint32_t>{2, 3}, {0xFFFFFFFF, 1}}) {
      map.WriteU32(key);
      map.WriteU32(1);
      map.WriteU32(value);
      for (int i = 0; i < 5; ++i) map.WriteU32(0);
    }
    const Bytes out = EncodeSave();
    // The global store takes 28 bytes here, 24 for its six counts and 4 for its one integer, and
    // follows the 6 bytes of magic and version.
    const size_t mapAt = 6 + 28 + HeaderBytes41(HeaderAsDecoded(version)).size();
    EXPECT_EQ(Slice(out, mapAt, map.bytes().size()), map.bytes());
  }
}

// Negative counts are read as signed in the version's width: 0x8000 is -32768 in version 40 and
// 0x80000000 is the lowest 32-bit value in 41. Unlike a negative event count, they do not end the
// load.
TEST(SaveState, StoreMapCountOfZeroOrLessHoldsNoStores) {
  for (auto [version, count] : {std::pair<uint32_t, uint32_t>{40, 0xFFFF},
                                {40, 0x8000},
                                {41, 0x80000000},
                                {41, 0xFFFFFFFF},
                                {41, 0}}) {
    SCOPED_TRACE(testing::Message() << version << " " << count);
    Payload p = StartPayload(version);
    if (version <= 40)
      p.I16(static_cast<int16_t>(count));
    else
      p.U32(count);
    // The global event record follows at once.
    Decode(p.U32(0x12345678).Zeros(114).Count(0).Take());
    EXPECT_TRUE(saveState.variableStores.empty());
    EXPECT_EQ(saveState.globalEvent.int1, 0x12345678u);
  }
}

TEST(SaveState, EventMarkersOtherThan255LeaveTheEntryEmpty) {
  for (uint32_t version : {40u, 41u}) {
    SCOPED_TRACE(version);
    Payload p = StartPayload(version);
    p.Count(0).EmptyEvent().Count(5);
    p.U8(255).U32(7).Zeros(114);
    // These markers have no record behind them, so each entry is one byte long and the next marker
    // follows directly.
    p.U8(0).U8(1).U8(254);
    p.U8(255).U32(9).Zeros(114);
    Decode(p.Take());
    ASSERT_EQ(saveState.events.size(), 5u);
    ASSERT_TRUE(saveState.events[0] && saveState.events[4]);
    EXPECT_EQ(saveState.events[0]->int1, 7u);
    EXPECT_EQ(saveState.events[4]->int1, 9u);
    EXPECT_FALSE(saveState.events[1] || saveState.events[2] || saveState.events[3]);

    // The expected end of the output: the count 5, then marker 255 and a 118-byte record starting
    // with 7. The markers 1 and 254 are not kept; the three empty entries are written as 0.
    Bytes tail = {5, 0, 0, 0, 255, 7};
    tail.resize(tail.size() + 117);
    tail.insert(tail.end(), {0, 0, 0, 255, 9});
    tail.resize(tail.size() + 117);
    const Bytes out = EncodeSave();
    EXPECT_EQ(Slice(out, out.size() - tail.size(), tail.size()), tail);
  }
}

// A negative event count is damage like a count the payload cannot hold:
// the decoder says where it read it.
TEST(SaveState, CountsOutOfRangeEndTheLoad) {
  const struct {
    const char* name;
    Bytes payload;
    size_t negativeCountWidth;  // the count ends the payload; 0 for the others
  } cases[] = {
      {"v40 event count FF FF", StartPayload(40).Count(0).EmptyEvent().I16(-1).Take(), 2},
      {"v17 event count 8000", StartPayload(17).Count(0).EmptyEvent().I16(-32768).Take(), 2},
      {"v41 event count -1", StartPayload(41).Count(0).EmptyEvent().U32(0xFFFFFFFF).Take(), 4},
      {"v41 event count 2^31-1",
       StartPayload(41).Count(0).EmptyEvent().U32(0x7FFFFFFF).Zeros(100).Take(), 0},
      {"v40 event count 7FFF", StartPayload(40).Count(0).EmptyEvent().I16(0x7FFF).Zeros(3).Take(),
       0},
      {"v41 event cut short",
       StartPayload(41).Count(0).EmptyEvent().U32(1).U8(255).Zeros(117).Take(), 0},
      {"v40 store count 7FFF", StartPayload(40).I16(0x7FFF).Zeros(200).Take(), 0},
      {"v41 store count 2^31-1", StartPayload(41).U32(0x7FFFFFFF).Zeros(200).Take(), 0},
      {"v26 retired count",
       [] {
         Payload p(26);
         // Leads up to the retired count by hand: the empty store with seven counts, an empty
         // text, 21 bytes for int2 to int5, byte1 and int6, then int1, int9 and byte2. The count
         // that follows claims far more integers than the 300 bytes after it can hold.
         p.EmptyStore(true).Str("").Zeros(21).U32(0).U32(0).U8(0).U32(0xFFFFFFFF).Zeros(300);
         return p.Take();
       }(),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    saveState = SaveState{};
    ByteReader reader(c.payload);
    try {
      DecodeSave(reader);
      // Reached whether DecodeSave returned true or false: damage has to end in a DecodeError,
      // while a return of false stands for a payload refused at its start.
      ADD_FAILURE() << "decoded";
    } catch (const DecodeError& error) {
      if (c.negativeCountWidth != 0) {
        // The count is the last thing in these payloads, so its first byte lies its own width
        // before the end.
        EXPECT_EQ(error.offset(), c.payload.size() - c.negativeCountWidth);
      }
    }
  }
}

// The magic is judged before the version: magic 6 with version 42 is no save, not a newer one. The
// version is compared unsigned, so 2^31 counts as newer and not as negative.
TEST(SaveState, PayloadsThatAreNoLoadableSaveAreRefusedSilently) {
  const struct {
    const char* name;
    Bytes payload;
    LoadRefusal refusal;
  } cases[] = {
      {"empty", {}, LoadRefusal::kEmpty},
      {"magic 6", Payload(20, 6).Zeros(20).Take(), LoadRefusal::kNotASave},
      {"magic big-endian", {0x00, 0x05, 20, 0, 0, 0, 0, 0}, LoadRefusal::kNotASave},
      {"magic 6, version 42", Payload(42, 6).Take(), LoadRefusal::kNotASave},
      {"version 42", Payload(42).Zeros(20).Take(), LoadRefusal::kNewer},
      {"version 2^31", Payload(0x80000000).Take(), LoadRefusal::kNewer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader reader(c.payload);
    EXPECT_EQ(PayloadRefusal(reader), c.refusal);
    // The capture has to be ended by GetCapturedStdout before the next case starts another one.
    testing::internal::CaptureStdout();
    const bool loaded = DecodeSave(reader);
    // Only the driver speaks.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(loaded);
  }
}

// A document with something in every place a file can put it.
void FillState() {
  ResetSaveState();
  saveState.header = SampleHeader(41);
  saveState.globalVariables.intVars = {1, 2};
  saveState.globalVariables.stringVars = {"g"};
  saveState.globalVariables.flagArrays = {{true, false}};
  boost::shared_ptr<VariableData> store(new VariableData);
  store->stringArrays = {{"s", ""}};
  // The larger key goes in first, so writing in insertion order would differ from writing in key
  // order.
  saveState.variableStores[0x80000000] = store;
  saveState.variableStores[7] = boost::shared_ptr<VariableData>(new VariableData);
  saveState.globalEvent.int2 = 1;
  saveState.globalEvent.intList = {4, 5};
  saveState.globalEvent.intMap = {{-1, 2}, {3, 4}};
  // The marker and the pointer are separate fields and are set together here, so that the record
  // has a character to write.
  saveState.globalEvent.hasChara = 255;
  saveState.globalEvent.chara = boost::shared_ptr<CharaData>(new CharaData);
  saveState.globalEvent.chara->stringValue = "c";
  boost::shared_ptr<EventData> event(new EventData);
  event->intList = {6};
  // The first and last entry share one record, with an empty entry between them.
  saveState.events = {event, {}, event};
}

TEST(SaveState, ResetReturnsEverythingToTheInitialState) {
  saveState = SaveState{};
  const Bytes initial = EncodeSave();
  FillState();
  // EncodeSave leaves legacy objects out, so comparing its output could not show that they were
  // kept; that is why the list is also checked directly after the reset.
  saveState.globalVariables.objectVars.push_back(boost::shared_ptr<CKVXClass>(new CKVXClassNull));
  // Makes sure the state really differs, since otherwise the comparison after the reset would
  // prove nothing.
  ASSERT_NE(EncodeSave(), initial);
  ResetSaveState();
  EXPECT_EQ(saveState.header, SaveHeader{});
  EXPECT_TRUE(saveState.globalVariables.objectVars.empty());
  EXPECT_FALSE(saveState.globalEvent.chara);
  EXPECT_EQ(EncodeSave(), initial);
  // Emptying the list must also release the objects themselves, leaving none alive in the pool.
  EXPECT_EQ(object_pool::LiveObjects(), 0u);
}

class SaveFiles : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets a directory named after itself. It is removed before it is created, which
    // clears what an aborted run may have left behind.
    dir_ = std::filesystem::temp_directory_path() / (std::string("saveconv_model_") + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary and is closed at the end of the statement, so the bytes are in the
    // file before the path is handed back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  Bytes Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(SaveFiles, Version41FileConvertedAgainKeepsItsPayload) {
  FillState();
  const Bytes payload = EncodeSave();
  // Put is used here for its path only; WriteSave replaces the empty file.
  const std::string path = Put("a.sav", {});
  WriteSave(path);
  const Bytes file = Get(path);

  ASSERT_TRUE(LoadSave(path));
  EXPECT_EQ(LoadedVersion, 41u);
  EXPECT_EQ(EncodeSave(), payload);
  WriteSave(path);
  // Compares the whole file, so the container around the payload must come out the same as well.
  EXPECT_EQ(Get(path), file);
}

TEST_F(SaveFiles, SecondFileHoldsNothingOfTheFirst) {
  // The first file: a version-38 payload (stored as the file itself) with
  // stores, legacy objects, a global list and map, and events.
  Payload first(38);
  // The global store: one integer, five empty 2-byte counts, then one legacy object of ClassID 0
  // with its extra integer.
  first.Count(1).U32(1).Zeros(10).Count(1).U8(0).U32(0);
  WriteHeader(first, SampleHeader(38));
  // One store in the map, under key 5, with a single integer and an empty object list.
  first.Count(1).Count(5).Count(1).U32(2).Zeros(10).Count(0);
  EventData global;
  global.intList = {1, 2};
  global.intMap = {{3, 4}};
  ByteWriter event;
  // The model's own writer can serve for version 38 because the event record has the same size
  // from version 37 to 41.
  WriteEventData(event, global);
  first.Raw(event.bytes()).Count(2).U8(255).Raw(event.bytes()).U8(0);

  // The second: version 11, which has no map in its event record.
  Payload second(11);
  second.EmptyStore(true);
  WriteHeader(second, SampleHeader(11));
  const Bytes secondPayload = second.Count(0).EmptyEvent().Count(0).Take();
  // The second payload is first decoded on its own, and its output is what the load after the
  // first file has to match.
  Decode(secondPayload);
  const Bytes alone = EncodeSave();

  ASSERT_TRUE(LoadSave(Put("1.sav", first.Take())));
  // These checks confirm that the first file did fill each place, so that finding it empty later
  // means something.
  ASSERT_EQ(saveState.variableStores.size(), 1u);
  ASSERT_EQ(saveState.events.size(), 2u);
  ASSERT_EQ(saveState.globalEvent.intMap.size(), 1u);
  ASSERT_EQ(saveState.globalVariables.objectVars.size(), 1u);

  ASSERT_TRUE(LoadSave(Put("2.sav", secondPayload)));
  EXPECT_TRUE(saveState.globalVariables.intVars.empty());
  EXPECT_TRUE(saveState.globalVariables.objectVars.empty());
  EXPECT_TRUE(saveState.variableStores.empty());
  EXPECT_TRUE(saveState.globalEvent.intList.empty());
  EXPECT_TRUE(saveState.globalEvent.intMap.empty());
  EXPECT_TRUE(saveState.events.empty());
  EXPECT_EQ(EncodeSave(), alone);
}

TEST_F(SaveFiles, ShortFileIsReportedAsNotLoadedAndAMissingOneThrows) {
  LoadReport report;
  // The file is 10 bytes long: magic, version and a length of 0, which announces an uncompressed
  // body, with no body after it. That is refused through the report, whereas a file that cannot be
  // opened is an exception.
  EXPECT_FALSE(LoadSave(Put("short.sav", Payload(41).Zeros(4).Take()), report));
  EXPECT_EQ(report.refusal, LoadRefusal::kEmpty);
  EXPECT_THROW(LoadSave((dir_ / "missing.sav").string(), report), platform::FileError);
}

}  // namespace
