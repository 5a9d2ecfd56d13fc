#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "legacy/object_pool.h"
#include "storage/byte_reader.h"

class CTaskKVXWindow;

// One step of a window's animation as old saves stored it. Actions are only
// decoded so that the reader ends behind them; nothing runs them.
class IWindowAction {
 public:
  SAVECONV_POOLED_OBJECT

  virtual ~IWindowAction() = default;

  virtual bool QueryA() const { return true; }
  virtual bool QueryB() const { return false; }
  virtual uint32_t GetTypeId() const = 0;
  virtual bool IsCustomDraw() const { return false; }
  // Decodes the fields behind the type byte.
  virtual void Read(ByteReader& reader) = 0;
  virtual void Process() {}

  boost::shared_ptr<void> sharedLink;  // never set
  CTaskKVXWindow* owner = nullptr;     // not owned: the window owns its actions
};

// Actions that draw the window themselves; their ids carry bit 0x80.
class IWindowActionCustomDraw : public IWindowAction {
 public:
  bool IsCustomDraw() const override { return true; }
  virtual void CustomDraw() {}
};

// The actions are made from their type byte by ReadWindowAction
// (window_action_factory.h), which alone knows every class.
