#pragma once

#include "driver/options.h"

// Puts back the files of a backup folder (options.backup, else the newest
// complete one of the game folder). Returns the exit code.
int RunRestore(const Options& options);
