/*
 * Feeds hand-built byte streams to ReadClassObject and checks which object comes back, how many
 * bytes it took and what it throws on bad input. A stream holds a class id byte, an extra word
 * from version 33 on and, for class 1, either 0xFFFFFFFF and an object id or an object id and a
 * window task record. LoadedVersion picks the layout and keeps its value between reads, so each
 * test sets it first.
 */
#include "legacy/kvx_class.h"

#include <gtest/gtest.h>

#include "storage/loaded_version.h"
#include "tests/legacy/window_record.h"

namespace {

using WindowClass = CKVXClassTemplate<CTaskKVXWindow>;

TEST(ReadClassObject, DescriptorsWithoutTaskByVersion) {
  struct Case {
    const char* name;
    uint32_t version;
    std::vector<uint8_t> bytes;
    uint32_t classId, objectId, extra;
  };
  // Version 31 stores the class id plus one, so its byte 1 is class 0 and its byte 2 is class 1.
  // Class 0 gets object id 50001 without reading one. Before version 33 no extra word is stored
  // and the member stays 0.
  const Case cases[] = {
      {"Null v30", 30, ByteBuilder().U8(0).Take(), 0, 50001, 0},
      {"Null v31 stored one higher", 31, ByteBuilder().U8(1).Take(), 0, 50001, 0},
      {"Null v32", 32, ByteBuilder().U8(0).Take(), 0, 50001, 0},
      {"Null v33", 33, ByteBuilder().U8(0).U32(77).Take(), 0, 50001, 77},
      {"Null v40", 40, ByteBuilder().U8(0).U32(77).Take(), 0, 50001, 77},
      {"no task v32", 32, ByteBuilder().U8(1).U32(0xFFFFFFFF).U32(9).Take(), 1, 9, 0},
      {"no task v31", 31, ByteBuilder().U8(2).U32(0xFFFFFFFF).U32(9).Take(), 1, 9, 0},
      {"no task v33", 33, ByteBuilder().U8(1).U32(77).U32(0xFFFFFFFF).U32(9).Take(), 1, 9, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedVersion = c.version;
    // A byte behind the descriptor that it must leave alone.
    ByteReader reader(ByteBuilder().Raw(c.bytes).U8(0xAB).Take());
    boost::shared_ptr<CKVXClass> object = ReadClassObject(reader);
    ASSERT_TRUE(object);
    EXPECT_EQ(reader.Position(), c.bytes.size());
    EXPECT_EQ(object->classId, c.classId);
    EXPECT_EQ(object->objectId, c.objectId);
    EXPECT_EQ(object->extra, c.extra);
    if (c.classId == 0) {
      EXPECT_TRUE(boost::dynamic_pointer_cast<CKVXClassNull>(object));
    } else {
      auto window = boost::dynamic_pointer_cast<WindowClass>(object);
      ASSERT_TRUE(window);
      EXPECT_FALSE(window->task);
    }
  }
}

TEST(ReadClassObject, WindowTaskAndItsAssignedValue) {
  struct Case {
    int32_t int4;
    int32_t assignedValue;
  };
  // 59999 and 60000 pin the limit: below it the task gets 7, the object id in the stream, and from
  // it on 88. The comparison is signed, since -1 taken as unsigned would give 88.
  for (const Case& c : {Case{59999, 7}, Case{60000, 88}, Case{-1, 7}, Case{INT32_MAX, 88}}) {
    SCOPED_TRACE(c.int4);
    for (uint32_t version : {31u, 33u, 40u}) {
      SCOPED_TRACE(version);
      LoadedVersion = version;
      ByteBuilder s;
      s.U8(version == 31 ? 2 : 1);
      if (version >= 33) s.U32(77);
      ByteReader reader(s.U32(7).Raw(WindowRecord(kModernWindow, c.int4)).Take());
      auto window = boost::dynamic_pointer_cast<WindowClass>(ReadClassObject(reader));
      ASSERT_TRUE(window);
      EXPECT_TRUE(reader.AtEnd());
      EXPECT_EQ(window->classId, 1u);
      EXPECT_EQ(window->objectId, 7u);
      ASSERT_TRUE(window->task);
      EXPECT_EQ(window->task->int4, c.int4);
      EXPECT_EQ(window->task->assignedValue, c.assignedValue);
    }
  }
}

TEST(ReadClassObject, InvalidClassIdThrowsWithTheNumberMet) {
  struct Case {
    uint32_t version;
    std::vector<uint8_t> bytes;
    uint8_t classId;
  };
  // Version 31 takes one off the stored byte, so 0 wraps round to 255. The zero word in versions
  // 33 and 40 keeps the input from running short if the extra is read before the id is judged.
  const Case cases[] = {
      {31, ByteBuilder().U8(0).Take(), 255},
      {32, ByteBuilder().U8(2).Take(), 2},
      {33, ByteBuilder().U8(2).U32(0).Take(), 2},
      {40, ByteBuilder().U8(0xFF).U32(0).Take(), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    LoadedVersion = c.version;
    std::vector<uint8_t> bytes = {9, 9, 9};  // the class object starts at offset 3
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    ByteReader reader(bytes);
    reader.Skip(3);
    try {
      ReadClassObject(reader);
      ADD_FAILURE() << "no InvalidClassId";
    } catch (const InvalidClassId& error) {
      EXPECT_EQ(error.offset(), 3u);
      EXPECT_EQ(error.classId(), c.classId);
    }
  }
}

TEST(ReadClassObject, EveryCutThrows) {
  LoadedVersion = 33;
  // One Wave action (0x81) ends the record with its 17 bytes of fields, so some cuts fall inside
  // an action.
  const std::vector<uint8_t> full = ByteBuilder()
                                        .U8(1)
                                        .U32(77)
                                        .U32(7)
                                        .Raw(WindowRecord(kModernWindow, 4, {1, 0x81}))
                                        .Zeros(17)
                                        .Take();
  // The whole stream must be used up first: with spare bytes at its end, the longest cuts would
  // lose nothing needed and would not throw.
  ByteReader whole(full);
  ReadClassObject(whole);
  ASSERT_TRUE(whole.AtEnd());
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    ByteReader reader(std::vector<uint8_t>(full.begin(), full.begin() + length));
    EXPECT_THROW(ReadClassObject(reader), DecodeError);
  }
}

}  // namespace
