#pragma once

#include <string>

#include "driver/options.h"
#include "driver/report.h"

// The whole run over the game folder: back up every save, convert each in
// place, report, wait for Enter. Returns the exit code: 0 when the run
// completed, 1 when it was cut short, 2 for a backup folder.
int RunConversion(const Options& options);

// A backup folder given as the game folder is never converted: its line,
// and on a console how to go back to it. Whether it was one.
bool RefuseBackupFolder(const Report& report, const std::string& gameFolder);
