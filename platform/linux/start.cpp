#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace platform {

void InitProcess() {
  // A descriptor 0-2 that the starter left closed would be the next one
  // handed out, and a save opened there would receive the status lines.
  // Descriptors are handed out lowest first, so the open lands on fd itself;
  // should it not, it is put there. Where the null device cannot be opened
  // at all, each file of the tool is moved above 2 as it is opened.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  // A closed pipe must not end the run half-way: its writes fail instead.
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string DefaultGameFolder() { return WorkingFolder(); }

}  // namespace platform
