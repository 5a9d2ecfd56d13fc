#include <malloc.h>

#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SAVECONV_SANITIZER_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define SAVECONV_SANITIZER_HEAP
#endif
#endif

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
// A sanitizer's heap stands in for glibc's, whose arenas this would walk
// though they were never set up.
void ReturnFreeHeap() {
#if defined(__GLIBC__) && !defined(SAVECONV_SANITIZER_HEAP)
  malloc_trim(0);
#endif
}

}  // namespace platform
