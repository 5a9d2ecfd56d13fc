#pragma once

#include <cstdint>

// Format version of the payload being decoded on this thread. Every decoder
// reads it to know which fields the file holds; encoders never look at it.
// Compare it only as an unsigned number. constinit tells every user that it
// needs no dynamic initialization, so a read is a plain TLS load rather than
// a call to an initializing wrapper.
extern constinit thread_local uint32_t LoadedVersion;
