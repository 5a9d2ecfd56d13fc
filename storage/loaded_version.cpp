/*
 * Gives each thread its own version, zero until that thread assigns it.
 */
#include "storage/loaded_version.h"

constinit thread_local uint32_t LoadedVersion = 0;
