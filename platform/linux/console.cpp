#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/common.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// The bytes as they are where they are valid UTF-8 (a name may hold any);
// each other byte becomes '?', so that a terminal never meets a broken
// sequence.
void AppendShownName(std::string& line, std::string_view name) {
  while (!name.empty()) {
    const size_t length = FirstUtf8Char(name).length;
    if (length == 0) {
      line += '?';
      name.remove_prefix(1);
    } else {
      line.append(name.substr(0, length));
      name.remove_prefix(length);
    }
  }
}

int DescriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
    case StandardStream::kOutput:
      break;
  }
  return STDOUT_FILENO;
}

// A terminal whose settings this process may change: not the controlling
// terminal of a process in its background, which such a change would stop.
bool OwnTerminal(int fd) {
  if (isatty(fd) != 1) return false;
  const pid_t foreground = tcgetpgrp(fd);
  return foreground == -1 || foreground == getpgrp();
}

// The terminal's settings from before HideTypedInput, put back once.
termios shownSettings;
volatile sig_atomic_t inputHidden = 0;

}  // namespace

void posix::ShowTypedInputNow() {
  if (inputHidden == 0) return;
  inputHidden = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &shownSettings);
}

namespace {

// The terminal's settings come back, then the signal does what it would
// have done: the handler is reset as it runs, and the signal raised here is
// delivered as soon as it returns.
void ShowTypedInputAndRaise(int signal) {
  const int code = errno;
  posix::ShowTypedInputNow();
  raise(signal);
  errno = code;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

bool IsConsole(StandardStream stream) { return isatty(DescriptorOf(stream)) == 1; }

void HideTypedInput() {
  if (inputHidden != 0 || !OwnTerminal(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &shownSettings) != 0) return;
  static const bool atExit = std::atexit(posix::ShowTypedInputNow) == 0;
  if (!atExit) return;
  for (const int signal : kEndingSignals) {
    struct sigaction action {};
    // A signal the starter ignores (nohup, a background job) stays ignored.
    // One caught already (CatchInterrupts) keeps its handler, which puts the
    // settings back itself before the signal ends the process.
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    action = {};
    action.sa_handler = ShowTypedInputAndRaise;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  termios hidden = shownSettings;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  inputHidden = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &hidden) != 0) inputHidden = 0;
}

// One call drops what was typed and puts the settings back.
void DiscardTypedInput() {
  if (!OwnTerminal(STDIN_FILENO)) return;
  if (inputHidden != 0) {
    inputHidden = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &shownSettings);
  } else {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

bool SystemLanguageIsJapanese() {
  // The first of these that is set and not empty decides, as for messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("ja");
  }
  return false;
}

void WriteLine(std::string_view text, StandardStream to) {
  const int fd = DescriptorOf(to);
  std::string line;
  AppendShownName(line, text);
  line += '\n';
  // A reader that has gone away costs the line, never the run.
  common::WriteWhole(std::string_view(line), [fd](std::string_view rest) {
    ssize_t n = 0;
    do {
      n = write(fd, rest.data(), rest.size());
    } while (n < 0 && errno == EINTR);
    return n;
  });
}

}  // namespace platform
