#include "driver/run.h"
#include "platform/platform.h"

// No arguments and no settings: the tool works on the folder that holds it.
int main() {
  platform::InitConsole();
  platform::InitHeap();
  return RunConversion();
}
