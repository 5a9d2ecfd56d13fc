// Interrupts noted for the run to end between two files, and the second one,
// or one after the run, that ends the process as the system would.
#include <gtest/gtest.h>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "platform/windows/interrupts.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "platform/linux/descriptors.h"
#endif

namespace {

#ifndef _WIN32

// Every case runs in a child process of its own (a death test): a handler,
// once installed, is the whole process's, and the test program's own
// Ctrl+C must keep working.

void Note(const char* what) { std::fputs(what, stderr); }

[[noreturn]] void Fail(const char* what) {
  Note(what);
  std::_Exit(1);
}

std::string SignalName(int signal) { return std::string("SIG") + sigabbrev_np(signal); }

struct SignalPair {
  int first;
  int second;
};

void PrintTo(const SignalPair& pair, std::ostream* out) {
  *out << SignalName(pair.first) << " then " << SignalName(pair.second);
}

std::string NameOf(const ::testing::TestParamInfo<int>& info) { return SignalName(info.param); }

class SecondInterruptTest : public ::testing::TestWithParam<SignalPair> {};

TEST_P(SecondInterruptTest, FirstIsNotedAndTheSecondEndsTheProcessByItsSignal) {
  const SignalPair signals = GetParam();
  EXPECT_EXIT(
      {
        platform::CatchInterrupts();
        if (platform::InterruptRequested()) Fail("requested before any interrupt\n");
        raise(signals.first);
        if (!platform::InterruptRequested()) Fail("first interrupt not noted\n");
        if (platform::InterruptIsUrgent()) Fail("urgent on Linux\n");
        Note("first noted\n");
        raise(signals.second);
        Fail("alive after the second\n");
      },
      ::testing::KilledBySignal(signals.second), "first noted");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, SecondInterruptTest,
                         ::testing::Values(SignalPair{SIGINT, SIGINT}, SignalPair{SIGTERM, SIGTERM},
                                           SignalPair{SIGHUP, SIGHUP}, SignalPair{SIGINT, SIGTERM},
                                           SignalPair{SIGHUP, SIGINT}),
                         [](const auto& info) {
                           return SignalName(info.param.first) + "Then" +
                                  SignalName(info.param.second);
                         });

class InterruptAfterStopTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptAfterStopTest, TheFirstEndsTheProcess) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        platform::CatchInterrupts();
        platform::StopCatchingInterrupts();
        Note("stopped\n");
        raise(signal);
        Fail("alive after the interrupt\n");
      },
      ::testing::KilledBySignal(signal), "stopped");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptAfterStopTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP), NameOf);

class IgnoredInterruptTest : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredInterruptTest, StaysIgnoredWhileTheOthersAreCaught) {
  const int ignored = GetParam();
  const int other = ignored == SIGINT ? SIGTERM : SIGINT;
  EXPECT_EXIT(
      {
        signal(ignored, SIG_IGN);
        platform::CatchInterrupts();
        raise(ignored);
        raise(ignored);
        if (platform::InterruptRequested()) Fail("ignored signal noted\n");
        platform::StopCatchingInterrupts();
        raise(ignored);
        platform::CatchInterrupts();
        raise(other);
        if (!platform::InterruptRequested()) Fail("caught signal not noted\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, IgnoredInterruptTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP), NameOf);

// Interrupts sent while worker threads run reach only the run's thread, so a
// second one is still told from the first: taken on two threads at once,
// both could count as the first, or the first could end the process.
TEST(ThreadsWithoutInterruptsTest, LeaveEveryInterruptToTheRunsThread) {
  EXPECT_EXIT(
      {
        platform::CatchInterrupts();
        bool blocked[3] = {};
        std::thread worker;
        platform::StartThreadsWithoutInterrupts([&] {
          worker = std::thread([&] {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            blocked[0] = sigismember(&mask, SIGINT) == 1;
            blocked[1] = sigismember(&mask, SIGTERM) == 1;
            blocked[2] = sigismember(&mask, SIGHUP) == 1;
            kill(getpid(), SIGINT);
          });
        });
        worker.join();
        if (!(blocked[0] && blocked[1] && blocked[2])) Fail("an interrupt reaches the worker\n");
        if (!platform::InterruptRequested()) Fail("the worker's interrupt not noted\n");
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (sigismember(&mask, SIGINT) == 1) Fail("the run's thread still blocks SIGINT\n");
        Note("first noted\n");
        std::thread([] { kill(getpid(), SIGTERM); }).join();
        Fail("alive after the second\n");
      },
      ::testing::KilledBySignal(SIGTERM), "first noted");
}

// The other end of a new pseudo-terminal, or -1.
int OpenTerminalInput(int controller) {
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return -1;
  const char* name = ptsname(controller);
  return name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY);
}

// A pseudo-terminal as the child's standard input, whose settings the test
// reads after the child has ended.
struct Terminal {
  platform::posix::Fd controller{posix_openpt(O_RDWR | O_NOCTTY)};
  platform::posix::Fd input{OpenTerminalInput(controller.fd)};
};

bool Echoes(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

struct TerminalCase {
  const char* name;
  bool hideFirst;  // HideTypedInput before CatchInterrupts, or after it
  bool stop;       // the ending interrupt comes after StopCatchingInterrupts, not second
  int signal;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class InterruptTerminalTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(InterruptTerminalTest, TheEndingInterruptPutsTheTerminalsSettingsBack) {
  const TerminalCase c = GetParam();
  const Terminal terminal;
  ASSERT_GE(terminal.input.fd, 0) << "no pseudo-terminal";
  termios before{};
  ASSERT_EQ(tcgetattr(terminal.input.fd, &before), 0);
  ASSERT_TRUE(Echoes(terminal.input.fd));
  EXPECT_EXIT(
      {
        if (dup2(terminal.input.fd, STDIN_FILENO) < 0) Fail("dup2\n");
        if (c.hideFirst) platform::HideTypedInput();
        platform::CatchInterrupts();
        if (!c.hideFirst) platform::HideTypedInput();
        if (Echoes(STDIN_FILENO)) Fail("typed input shown\n");
        if (c.stop) {
          platform::StopCatchingInterrupts();
        } else {
          raise(c.signal);
          if (!platform::InterruptRequested()) Fail("first interrupt not noted\n");
          if (Echoes(STDIN_FILENO)) Fail("typed input shown after the first\n");
        }
        Note("hidden until the end\n");
        raise(c.signal);
        Fail("alive after the ending interrupt\n");
      },
      ::testing::KilledBySignal(c.signal), "hidden until the end");
  termios after{};
  ASSERT_EQ(tcgetattr(terminal.input.fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, InterruptTerminalTest,
    ::testing::Values(TerminalCase{"HiddenThenCaughtSecond", true, false, SIGINT},
                      TerminalCase{"CaughtThenHiddenSecond", false, false, SIGTERM},
                      TerminalCase{"HiddenThenCaughtStopped", true, true, SIGHUP},
                      TerminalCase{"CaughtThenHiddenStopped", false, true, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

#else  // _WIN32

using platform::windows::OnConsoleEvent;

// The handler's state is the process's: each case starts and ends with none
// installed and nothing noted.
class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::windows::ResetInterruptsForTest(); }
  void TearDown() override { platform::windows::ResetInterruptsForTest(); }
};

// Removing a handler the process does not have fails: that tells whether it
// is installed, and a test that finds it puts it back.
bool HandlerInstalled() {
  if (!SetConsoleCtrlHandler(OnConsoleEvent, FALSE)) return false;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  return true;
}

TEST_F(InterruptTest, HandlerIsInstalledFromCatchUntilStop) {
  EXPECT_FALSE(HandlerInstalled());
  platform::CatchInterrupts();
  EXPECT_TRUE(HandlerInstalled());
  EXPECT_FALSE(platform::InterruptRequested());
  EXPECT_FALSE(platform::InterruptIsUrgent());
  platform::StopCatchingInterrupts();
  EXPECT_FALSE(HandlerInstalled());
  // Once more, as a second run in the same process would.
  platform::CatchInterrupts();
  EXPECT_TRUE(HandlerInstalled());
}

const char* EventName(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "CtrlC";
    case CTRL_BREAK_EVENT:
      return "CtrlBreak";
    case CTRL_CLOSE_EVENT:
      return "Close";
    case CTRL_LOGOFF_EVENT:
      return "Logoff";
    case CTRL_SHUTDOWN_EVENT:
      return "Shutdown";
  }
  return "Other";
}

struct KeyPair {
  DWORD first;
  DWORD second;
};

void PrintTo(const KeyPair& keys, std::ostream* out) {
  *out << EventName(keys.first) << " then " << EventName(keys.second);
}

class InterruptKeyTest : public InterruptTest, public ::testing::WithParamInterface<KeyPair> {};

TEST_P(InterruptKeyTest, FirstIsHandledAndTheSecondPassedOn) {
  const KeyPair keys = GetParam();
  platform::CatchInterrupts();
  EXPECT_EQ(OnConsoleEvent(keys.first), TRUE);
  EXPECT_TRUE(platform::InterruptRequested());
  EXPECT_FALSE(platform::InterruptIsUrgent());
  EXPECT_EQ(OnConsoleEvent(keys.second), FALSE);
  EXPECT_TRUE(platform::InterruptRequested());
}

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptKeyTest,
                         ::testing::Values(KeyPair{CTRL_C_EVENT, CTRL_C_EVENT},
                                           KeyPair{CTRL_BREAK_EVENT, CTRL_BREAK_EVENT},
                                           KeyPair{CTRL_C_EVENT, CTRL_BREAK_EVENT},
                                           KeyPair{CTRL_BREAK_EVENT, CTRL_C_EVENT}),
                         [](const auto& info) {
                           return std::string(EventName(info.param.first)) + "Then" +
                                  EventName(info.param.second);
                         });

class UrgentInterruptTest : public InterruptTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(UrgentInterruptTest, HandlerWaitsForTheRunToEnd) {
  platform::CatchInterrupts();
  std::atomic<bool> returned{false};
  BOOL result = FALSE;
  std::thread handler([&] {
    result = OnConsoleEvent(GetParam());
    returned = true;
  });
  while (!platform::InterruptIsUrgent() && !returned) std::this_thread::yield();
  EXPECT_TRUE(platform::InterruptIsUrgent());
  EXPECT_TRUE(platform::InterruptRequested());
  EXPECT_FALSE(returned) << "the handler returned before the run ended";
  platform::StopCatchingInterrupts();
  handler.join();
  EXPECT_EQ(result, TRUE);
  // A key after it passes on: the process ends at once.
  EXPECT_EQ(OnConsoleEvent(CTRL_C_EVENT), FALSE);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, UrgentInterruptTest,
                         ::testing::Values(CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                                           CTRL_SHUTDOWN_EVENT),
                         [](const auto& info) { return std::string(EventName(info.param)); });

// Stands in for the system's handler, which would end the process: the
// handlers installed later are asked first, and pass an event on to it.
std::atomic<int> passedOn{0};
BOOL WINAPI NextHandler(DWORD) {
  ++passedOn;
  return TRUE;
}

TEST_F(InterruptTest, CtrlCFromTheConsoleIsNotedAndTheSecondPassedOn) {
  passedOn = 0;
  ASSERT_TRUE(SetConsoleCtrlHandler(NextHandler, TRUE));
  struct Uninstall {
    ~Uninstall() { SetConsoleCtrlHandler(NextHandler, FALSE); }
  } uninstall;
  platform::CatchInterrupts();
  // Only a process with a console gets its events (Wine gives one to a
  // program started on a terminal, none to one started on pipes).
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) GTEST_SKIP() << "no console";
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  // Each event comes on a thread of its own. A guard against a hang, should
  // the second never be passed on; no measure of speed.
  for (int i = 0; passedOn == 0 && i < 60000; ++i) Sleep(1);
  ASSERT_EQ(passedOn, 1) << "the second Ctrl+C was not passed on";
  EXPECT_TRUE(platform::InterruptRequested());
  EXPECT_FALSE(platform::InterruptIsUrgent());
}

TEST_F(InterruptTest, AfterStopEveryEventIsPassedOn) {
  platform::CatchInterrupts();
  platform::StopCatchingInterrupts();
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    EXPECT_EQ(OnConsoleEvent(event), FALSE) << event;
  }
  EXPECT_FALSE(platform::InterruptRequested());
  EXPECT_FALSE(platform::InterruptIsUrgent());
}

#endif

}  // namespace
