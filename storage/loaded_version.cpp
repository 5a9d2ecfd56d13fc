/*
 * Holds the one definition of LoadedVersion, zero until something assigns it.
 */
#include "storage/loaded_version.h"

uint32_t LoadedVersion = 0;
