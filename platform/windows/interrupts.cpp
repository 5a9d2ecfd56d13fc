#include "platform/windows/interrupts.h"

#include <atomic>

#include "platform/platform.h"
#include "platform/windows/handle.h"

namespace platform {
namespace {

// The system gives a handler 5 seconds after a close before it ends the
// process; this leaves the handler's return a margin.
constexpr DWORD kUrgentWaitMs = 4000;

// The handler runs on a thread of the system's, beside the run's.
std::atomic<bool> catching{false};
std::atomic<bool> installed{false};
std::atomic<bool> requested{false};
std::atomic<bool> urgent{false};

// Set when the run is over. Made once and never closed before the process
// ends: a handler may wait on it until the system ends the process.
HANDLE RunOver() {
  static const windows::Handle* const event =
      new windows::Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  return event->get();
}

void Uninstall() {
  if (installed.exchange(false)) SetConsoleCtrlHandler(windows::OnConsoleEvent, FALSE);
}

}  // namespace

BOOL WINAPI windows::OnConsoleEvent(DWORD event) {
  if (!catching) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The first is noted; a second goes on to the system's handler.
      return requested.exchange(true) ? FALSE : TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The system ends the process once this returns, or when its time is
      // up: the run gets that time to drop the file in hand and end its
      // record. Urgent first, so that a run that sees the request sees it
      // urgent.
      urgent = true;
      requested = true;
      const HANDLE over = RunOver();
      if (over != nullptr) WaitForSingleObject(over, kUrgentWaitMs);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void windows::ResetInterruptsForTest() {
  catching = false;
  Uninstall();
  requested = false;
  urgent = false;
  const HANDLE over = RunOver();
  if (over != nullptr) ResetEvent(over);
}

void CatchInterrupts() {
  if (catching) return;
  const HANDLE over = RunOver();
  if (over != nullptr) ResetEvent(over);
  catching = true;
  if (!installed && SetConsoleCtrlHandler(windows::OnConsoleEvent, TRUE)) installed = true;
}

bool InterruptRequested() { return requested; }

bool InterruptIsUrgent() { return urgent; }

// The system calls the handler on a thread of its own, one event at a time.
void StartThreadsWithoutInterrupts(const std::function<void()>& start) { start(); }

void StopCatchingInterrupts() {
  catching = false;
  const HANDLE over = RunOver();
  if (over != nullptr) SetEvent(over);
  Uninstall();
}

}  // namespace platform
