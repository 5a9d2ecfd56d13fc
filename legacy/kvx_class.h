#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "legacy/task_kvx_window.h"
#include "storage/byte_reader.h"
#include "storage/byte_writer.h"

// A class descriptor from the legacy object list of an old variable store.
// Descriptors are decoded only to pass them; nothing writes them to a save.
class CKVXClass {
 public:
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

// Reads one descriptor: its ClassID, `extra` from version 33 on, and for
// ClassID 1 its window task. An unknown ClassID is reported on the console
// and throws DecodeError.
boost::shared_ptr<CKVXClass> ReadClassObject(ByteReader& reader);
