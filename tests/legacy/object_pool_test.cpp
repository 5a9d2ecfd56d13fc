/*
 * Exercises the pool allocator that legacy objects live in, through its allocate and free calls
 * and its two counters, live objects and slabs. Freed room goes back to its size class, while the
 * slabs stay with the thread until it releases its pool. Both counters are per thread, so a test
 * must free what it took on the thread that took it. The size passed to a free has to match the
 * allocation's.
 */
#include "legacy/object_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "legacy/kvx_class.h"
#include "storage/loaded_version.h"
#include "tests/legacy/window_record.h"

namespace {

// Every test starts and ends with no pooled object alive: a test that left
// one behind would show up here as a leak.
class ObjectPool : public testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test counts from a dirty start.
  void SetUp() override { ASSERT_EQ(object_pool::LiveObjects(), 0u); }
  void TearDown() override { EXPECT_EQ(object_pool::LiveObjects(), 0u); }
};

TEST_F(ObjectPool, FreedRoomIsReusedAndTheObjectsStayApartAndAligned) {
  struct Object {
    void* at;
    size_t size;
  };
  std::vector<Object> objects;
  for (size_t size : {8u, 24u, 40u, 440u, 768u}) {
    for (int i = 0; i < 3; ++i) objects.push_back({object_pool::Allocate(size), size});
  }
  EXPECT_EQ(object_pool::LiveObjects(), objects.size());
  std::set<void*> distinct;
  for (const Object& object : objects) {
    distinct.insert(object.at);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object.at) % alignof(std::max_align_t), 0u);
  }
  EXPECT_EQ(distinct.size(), objects.size());

  // The first size is pushed three times, so indexes 0 to 2 all hold 8-byte objects.
  void* const freed = objects[1].at;  // 8 bytes: the 16-byte class
  object_pool::Free(freed, 8);
  void* const other = object_pool::Allocate(24);  // another class does not take it
  EXPECT_NE(other, freed);
  objects.push_back({other, 24});
  // The entry takes the new size too, since the last loop frees by it. The count is now 15 - 1 + 1
  // + 1 = 16.
  objects[1] = {object_pool::Allocate(16), 16};  // its own class does
  EXPECT_EQ(objects[1].at, freed);
  EXPECT_EQ(object_pool::LiveObjects(), objects.size());
  for (const Object& object : objects) object_pool::Free(object.at, object.size);
}

TEST_F(ObjectPool, TheNextDocumentIsCarvedFromTheSameSlabs) {
  const auto fill = [] {
    std::vector<void*> objects;
    for (int i = 0; i < 5000; ++i) objects.push_back(object_pool::Allocate(48));
    return objects;
  };
  std::vector<void*> first = fill();
  const size_t slabs = object_pool::Slabs();
  // 5000 objects of 48 bytes are 240000 bytes; with a single slab the order across slabs would go
  // untested.
  EXPECT_GT(slabs, 1u);
  for (void* object : first) object_pool::Free(object, 48);
  EXPECT_EQ(object_pool::LiveObjects(), 0u);

  std::vector<void*> second = fill();
  EXPECT_EQ(object_pool::Slabs(), slabs);
  // The frees ran in allocation order, so a plain last-freed-first list would hand the room out
  // reversed.
  EXPECT_EQ(second, first);  // in the same order, from the first slab on
  for (void* object : second) object_pool::Free(object, 48);
}

TEST_F(ObjectPool, LargerObjectsComeFromTheGeneralHeap) {
  void* large = object_pool::Allocate(4096);
  // Large blocks are not counted, so the fixture's check would not notice one left behind.
  EXPECT_EQ(object_pool::LiveObjects(), 0u);
  object_pool::Free(large, 4096);
  object_pool::Free(nullptr, 48);
  EXPECT_EQ(object_pool::LiveObjects(), 0u);
}

TEST_F(ObjectPool, EachThreadCarvesItsOwnSlabsAndGivesThemBack) {
  std::vector<void*> mine;
  for (int i = 0; i < 3000; ++i) mine.push_back(object_pool::Allocate(48));
  const size_t slabs = object_pool::Slabs();
  // Given back empty, or while it still holds objects, released after it.
  for (bool heldPastTheRelease : {false, true}) {
    // The new thread sees zeros although the main thread still holds 3000 objects.
    std::thread([&] {
      EXPECT_EQ(object_pool::LiveObjects(), 0u);
      EXPECT_EQ(object_pool::Slabs(), 0u);
      std::vector<void*> theirs;
      for (int i = 0; i < 3000; ++i) theirs.push_back(object_pool::Allocate(48));
      EXPECT_EQ(object_pool::LiveObjects(), theirs.size());
      EXPECT_GT(object_pool::Slabs(), 1u);
      if (heldPastTheRelease) object_pool::ReleaseThreadPool();
      EXPECT_EQ(object_pool::LiveObjects(), theirs.size()) << "still there for its objects";
      for (void* object : theirs) object_pool::Free(object, 48);
      // On the second pass this repeats the earlier release, now with no object left.
      object_pool::ReleaseThreadPool();
      EXPECT_EQ(object_pool::Slabs(), 0u);
    }).join();
    EXPECT_EQ(object_pool::LiveObjects(), mine.size())
        << "held past the release: " << heldPastTheRelease;
    EXPECT_EQ(object_pool::Slabs(), slabs) << "held past the release: " << heldPastTheRelease;
  }
  for (void* object : mine) object_pool::Free(object, 48);
}

TEST_F(ObjectPool, LegacyObjectsLiveThereUntilReleased) {
  // Set before the read, because the reader carries only bytes and no version.
  LoadedVersion = 40;
  ByteReader reader(ByteBuilder().U8(1).U32(0).U32(7).Raw(WindowRecord(kModernWindow, 5)).Take());
  boost::shared_ptr<CKVXClass> object = ReadClassObject(reader);
  ASSERT_TRUE(object);
  EXPECT_GE(object_pool::LiveObjects(), 2u);  // the descriptor and its window task
  object.reset();
}

}  // namespace
