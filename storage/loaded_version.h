#pragma once

#include <cstdint>

// Format version of the payload being decoded. Every decoder reads it to know
// which fields the file holds; encoders never look at it. Compare it only as
// an unsigned number.
extern uint32_t LoadedVersion;
