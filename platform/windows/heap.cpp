#include "platform/platform.h"

namespace platform {

// Left to the system heap: how it reuses freed blocks cannot be measured
// under Wine, which has a heap of its own, so no setting is guessed.
void InitHeap() {}

// The system heap gives back the large blocks as they are freed.
void ReturnFreeHeap() {}

}  // namespace platform
