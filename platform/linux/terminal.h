#pragma once

// The terminal's settings that HideTypedInput changed, for the other signal
// handlers of the Linux layer. Not part of the platform's interface.

namespace platform::posix {

// Puts back the terminal's settings from before HideTypedInput, once;
// nothing when they are not hidden. Async-signal-safe: a handler calls it
// before a signal's default action ends the process.
void ShowTypedInputNow();

}  // namespace platform::posix
