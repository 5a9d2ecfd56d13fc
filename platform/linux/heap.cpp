#include <malloc.h>

#include "platform/platform.h"

namespace platform {

// glibc returns the top of the heap once 128 KiB of it are free, and a
// folder of small saves frees about that much after every file: each file
// then faults its buffers and zlib's state in anew. Keeping up to 16 MiB
// makes a folder run about a fifth faster. Blocks from 128 KiB up stay
// mapped on their own and go back as soon as they are freed, so the peak of
// a large save does not grow.
void InitHeap() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
}

// Each worker thread has an arena of its own, trimmed only by this call.
void ReturnFreeHeap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace platform
