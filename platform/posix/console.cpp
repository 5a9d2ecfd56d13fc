#include <cstdio>

#include "platform/platform.h"

namespace platform {

void WriteStatusLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A Linux terminal takes the bytes as they are; there is nothing to prepare.
void InitConsole() {}

}  // namespace platform
