/*
 * Supplies the arguments without the program's name, and the working folder as default.
 */
#include "platform/platform.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string DefaultGameFolder() { return WorkingFolder(); }

}  // namespace platform
