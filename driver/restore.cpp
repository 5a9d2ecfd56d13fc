#include "driver/restore.h"

// Not built yet: a restore does nothing and says so by its exit code.
int RunRestore(const Options&) { return 1; }
