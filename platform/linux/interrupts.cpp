#include <pthread.h>
#include <signal.h>

#include <cerrno>

#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t catching = 0;
volatile sig_atomic_t requested = 0;

// The first interrupt while the run catches them is only noted. Any other
// does what the signal would have done without this handler, the terminal's
// settings put back first: the default is set here, and the signal raised
// here (blocked while the handler runs) is delivered as soon as it returns.
void OnInterrupt(int signal) {
  const int code = errno;
  if (catching != 0 && requested == 0) {
    requested = 1;
  } else {
    posix::ShowTypedInputNow();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
  }
  errno = code;
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

}  // namespace

void CatchInterrupts() {
  // Installed once: StopCatchingInterrupts leaves the handler in place, which
  // then ends the process at the first interrupt.
  static bool installed = false;
  catching = 1;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // Restarted calls: no system call of the run sees EINTR because of a
  // signal it goes on after. One interrupt at a time: the handler's test and
  // set of the flag are not interrupted by another.
  action.sa_flags = SA_RESTART;
  action.sa_mask = InterruptSet();
  for (const int signal : kInterrupts) {
    struct sigaction current {};
    // A signal the starter ignores (nohup) stays ignored.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool InterruptRequested() { return requested != 0; }

bool InterruptIsUrgent() { return false; }

void StartThreadsWithoutInterrupts(const std::function<void()>& start) {
  const sigset_t interrupts = InterruptSet();
  // An interrupt that comes meanwhile waits, and is taken once the mask is
  // back, by this thread or another of the run's.
  struct Held {
    sigset_t before;
    bool held;
    ~Held() {
      if (held) pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
  } held{};
  held.held = pthread_sigmask(SIG_BLOCK, &interrupts, &held.before) == 0;
  start();
}

void StopCatchingInterrupts() { catching = 0; }

}  // namespace platform
