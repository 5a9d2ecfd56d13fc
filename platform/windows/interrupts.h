#pragma once

// The console's handler behind CatchInterrupts, for the tests that call it
// as the system would. Not part of the platform's interface.

#include <windows.h>

namespace platform::windows {

// What the system calls, on a thread of its own, for each console event
// while CatchInterrupts holds: TRUE when the event is handled here, FALSE
// to pass it on to the next handler (the system's ends the process).
BOOL WINAPI OnConsoleEvent(DWORD event);

// Back to the state before the first CatchInterrupts: no handler installed,
// no interrupt noted. For tests only.
void ResetInterruptsForTest();

}  // namespace platform::windows
