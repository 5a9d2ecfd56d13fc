#pragma once

#include "driver/options.h"

// The whole run over the game folder: back up every save, convert each in
// place, report, wait for Enter. Returns the exit code: 0 when the run
// completed, 1 when it was cut short.
int RunConversion(const Options& options);
