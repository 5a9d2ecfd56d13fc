#pragma once

#include <boost/shared_ptr.hpp>

#include "legacy/window_action.h"
#include "storage/byte_reader.h"

// Reads one type byte and the action it names. The empty-slot marker 0xFF and
// bytes that name no action give an empty reference and consume only the
// type byte.
boost::shared_ptr<IWindowAction> ReadWindowAction(CTaskKVXWindow* owner, ByteReader& reader);
