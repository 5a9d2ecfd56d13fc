#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "legacy/object_pool.h"
#include "legacy/task_kvx_window.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"

// A class descriptor from the legacy object list of an old variable store.
// Descriptors are decoded only to pass them; nothing writes them to a save.
class CKVXClass {
 public:
  SAVECONV_POOLED_OBJECT

  static constexpr uint32_t kNewObjectId = 50001;

  virtual ~CKVXClass() = default;

  virtual void Write(ByteWriter& writer) const;
  virtual bool Prepare() = 0;
  virtual void Release() = 0;

  uint32_t classId = 0;
  uint32_t objectId = kNewObjectId;
  uint32_t extra = 0;
};

// ClassID 0: holds nothing.
class CKVXClassNull : public CKVXClass {
 public:
  bool Prepare() override { return false; }
  void Release() override {}
};

// ClassID 1, for T = CTaskKVXWindow: a descriptor that holds one object.
template <class T>
class CKVXClassTemplate : public CKVXClass {
 public:
  static constexpr uint32_t kNoTask = 0xFFFFFFFF;

  void Write(ByteWriter& writer) const override {
    CKVXClass::Write(writer);
    if (!task) writer.WriteU32(kNoTask);
    writer.WriteU32(objectId);
  }
  bool Prepare() override { return false; }
  void Release() override { task = boost::shared_ptr<T>(); }

  boost::shared_ptr<T> task;  // empty when the stream held the no-task marker
};

// A ClassID that names no class: the save is damaged there, and the driver
// tells which number it met.
class InvalidClassId : public DecodeError {
 public:
  InvalidClassId(uint8_t classId, uint64_t offset)
      : DecodeError("invalid ClassID " + std::to_string(classId), offset), classId_(classId) {}
  uint8_t classId() const noexcept { return classId_; }

 private:
  uint8_t classId_;
};

// Reads one descriptor: its ClassID, `extra` from version 33 on, and for
// ClassID 1 its window task. An unknown ClassID throws InvalidClassId.
boost::shared_ptr<CKVXClass> ReadClassObject(ByteReader& reader);
