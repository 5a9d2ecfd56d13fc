#pragma once

#include "driver/options.h"

// Looks at the game folder as a run would, the same files in the same order,
// and prints a line a file (its name, the version it holds, what a run would
// do with it), then whether a run would complete. Decodes and encodes each
// file in memory as a run does, but keeps no lock, makes no backup folder and
// writes nothing; a folder another run holds, or whose lock a run could not
// take, ends it at once with the run's line. Returns 0 when a run would
// complete, 1 when it would end early.
int RunCheck(const Options& options);
