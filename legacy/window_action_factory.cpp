/*
 * Turns a type byte from the save into a decoded action. ReadWindowAction takes the byte,
 * MakeForType picks the class, and the new object reads its own fields from the same reader, which
 * then stands behind the action. A class without a case here is never made, and its stored fields
 * would be taken for whatever the caller reads next.
 */
#include "legacy/window_action_factory.h"

#include "legacy/window_actions_custom_draw.h"
#include "legacy/window_actions_ordinary.h"

namespace {

template <class Action>
boost::shared_ptr<IWindowAction> Make() {
  // Built from an Action pointer, the reference remembers how to delete the concrete class.
  return boost::shared_ptr<IWindowAction>(new Action);
}

boost::shared_ptr<IWindowAction> MakeForType(uint8_t type) {
  switch (type) {
    case 0:
      return Make<CWindowActionMove>();
    case 1:
      return Make<CWindowActionAlpha>();
    case 2:
      return Make<CWindowActionStretch>();
    case 3:
      return Make<CWindowActionRotate>();
    case 4:
      return Make<CWindowActionShake>();
    case 5:
      return Make<CWindowActionWave>();  // 5 decodes as a Wave too
    case 6:
      return Make<CWindowActionScroll>();
    case 7:
      return Make<CWindowActionFlash>();
    case 8:
      return Make<CWindowActionVideo>();
    case 9:
      return Make<CWindowActionChange>();
    case 10:
      return Make<CWindowActionFrameAnim>();
    case 11:
      return Make<CWindowActionSrcMove>();
    case 12:
      return Make<CWindowActionZMove>();
    case 13:
      return Make<CWindowActionMozaic>();
    case 14:
      return Make<CWindowActionSpiral>();
    case 0x81:
      return Make<CWindowActionWave>();
    case 0x83:
      return Make<CWindowActionShutter>();
    case 0x85:
      return Make<CWindowActionTriangle>();
    case 0x86:
      return Make<CWindowActionSimpleText>();
    default:
      return {};  // the empty-slot marker 0xFF, or no action
  }
}

}  // namespace

boost::shared_ptr<IWindowAction> ReadWindowAction(CTaskKVXWindow* owner, ByteReader& reader) {
  boost::shared_ptr<IWindowAction> action = MakeForType(reader.ReadU8());
  // Type byte 1 goes on to read Alpha's 16 bytes; 0xFF moves the reader by one byte in all.
  if (action) {
    action->owner = owner;
    action->Read(reader);
  }
  return action;
}
