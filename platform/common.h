#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// What the two halves of the platform layer share because it does not
// depend on the system: the names of the tool's own files and how long it
// waits. Not part of the platform's interface.
namespace platform::common {

// The file a run holds while it works in a folder: hidden on both systems.
inline constexpr std::string_view kLockName = ".saveconv.lock";

// The tool's temporary files: hidden, and with no extension any save
// listing takes, even through a short 8.3 name. Made of the prefix and six
// characters of the alphabet; lowercase only, as the Windows file system
// does not tell the cases apart.
inline constexpr std::string_view kTemporaryPrefix = ".saveconv-";
inline constexpr std::string_view kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr size_t kTemporaryRandomLength = 6;

// Another program (a virus scanner, an indexer, a sync client) may hold a
// file for a moment: a refusal that may clear is tried again after each of
// these waits, about 1.5 s in all.
inline constexpr uint32_t kBusyWaitsMs[] = {50, 100, 200, 400, 800};

// A --check holds a folder's lock only for the instant it asks whether it
// is free: a run that finds it held asks again after each of these waits
// before it takes the folder for another run's.
inline constexpr uint32_t kLockProbeWaitsMs[] = {10, 20, 40, 80};

// Gives write the text until all of it has gone: a write cut short goes on
// with the rest, one that takes nothing or fails (0 or less) drops it.
// write takes what is left and gives the units it took.
template <typename Char, typename Write>
void WriteWhole(std::basic_string_view<Char> text, Write write) {
  while (!text.empty()) {
    const auto taken = write(text);
    if (taken <= 0) return;
    text.remove_prefix(static_cast<size_t>(taken));
  }
}

// The state of a file replacement that has begun and has not failed or been
// committed yet (its Open()): a call on any other is the caller's fault.
template <typename State>
State& Live(const std::unique_ptr<State>& state) {
  if (!state || !state->Open()) throw std::logic_error("no file replacement under way");
  return *state;
}

// A new temporary name, different from call to call. unique is the system's
// own tell of this moment and this process (a clock and the process id).
std::string NewTemporaryName(uint64_t unique);

// Whether a bare name is one NewTemporaryName gives. Letters count in
// either case: Windows takes both for the same name, and on Linux earlier
// versions of the tool made mixed-case ones, whose leftovers are its own.
bool IsTemporaryName(std::string_view name);

}  // namespace platform::common
