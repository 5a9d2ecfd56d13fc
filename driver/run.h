#pragma once

// The whole run of the tool over the folder that holds it: back up every
// save, convert each in place, report, wait for Enter. Returns the exit code:
// 0 when the run completed, 1 when it was cut short.
int RunConversion();

// Reads one line from standard input and drops it; returns at once at the
// end of input. Nothing it meets while reading escapes it.
void WaitForEnter();
