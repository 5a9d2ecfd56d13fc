#include "legacy/object_pool.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

// Under AddressSanitizer the room of a freed object, and of a slab not yet
// carved, is poisoned, so that a use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define SAVECONV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SAVECONV_ASAN 1
#endif
#endif
#ifdef SAVECONV_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

namespace object_pool {
namespace {

constexpr std::size_t kGrain = alignof(std::max_align_t);
constexpr std::size_t kSizeClasses = 49;  // objects of up to 768 bytes
constexpr std::size_t kSlabSize = std::size_t{64} << 10;

struct FreeObject {
  FreeObject* next;
};

struct Pool {
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (const auto& slab : slabs) ASAN_UNPOISON_MEMORY_REGION(slab.get(), kSlabSize);
  }

  std::vector<std::unique_ptr<std::byte[]>> slabs;
  std::size_t slab = 0;       // the slab being carved
  std::byte* next = nullptr;  // its unused rest
  std::size_t left = 0;
  std::array<FreeObject*, kSizeClasses> freed{};
  std::size_t live = 0;
  bool released = false;  // given back while it held objects: it goes with the last one
};

// This thread's pool, none before its first object. A plain pointer, so
// that reading it costs a thread-local load and nothing else, and no
// destructor is registered for it.
constinit thread_local Pool* threadPool = nullptr;

Pool& NewPool() {
  threadPool = new Pool;
  return *threadPool;
}

std::size_t SizeClass(std::size_t size) { return (size + kGrain - 1) / kGrain; }

}  // namespace

void* Allocate(std::size_t size) {
  const std::size_t sizeClass = SizeClass(size);
  if (sizeClass >= kSizeClasses) return ::operator new(size);
  Pool* const mine = threadPool;
  Pool& pool = mine != nullptr ? *mine : NewPool();
  const std::size_t bytes = sizeClass * kGrain;
  void* object = nullptr;
  if (FreeObject* reused = pool.freed[sizeClass]) {
    ASAN_UNPOISON_MEMORY_REGION(reused, bytes);
    pool.freed[sizeClass] = reused->next;
    object = reused;
  } else {
    if (pool.left < bytes) {
      const std::size_t slab = pool.next == nullptr ? 0 : pool.slab + 1;
      if (slab == pool.slabs.size()) {
        pool.slabs.push_back(std::make_unique_for_overwrite<std::byte[]>(kSlabSize));
        ASAN_POISON_MEMORY_REGION(pool.slabs.back().get(), kSlabSize);
      }
      pool.slab = slab;
      pool.next = pool.slabs[slab].get();
      pool.left = kSlabSize;
    }
    object = pool.next;
    ASAN_UNPOISON_MEMORY_REGION(object, bytes);
    pool.next += bytes;
    pool.left -= bytes;
  }
  ++pool.live;
  return object;
}

void Free(void* object, std::size_t size) noexcept {
  if (object == nullptr) return;
  const std::size_t sizeClass = SizeClass(size);
  if (sizeClass >= kSizeClasses) {
    ::operator delete(object);
    return;
  }
  Pool& pool = *threadPool;  // the one that made the object
  ASAN_POISON_MEMORY_REGION(object, sizeClass * kGrain);
  if (--pool.live == 0) {
    if (pool.released) {
      threadPool = nullptr;
      delete &pool;
      return;
    }
    // The document is gone: the next one is carved from the same slabs, in
    // order, and touches no new memory until it outgrows them.
    pool.freed = {};
    pool.slab = 0;
    pool.next = nullptr;
    pool.left = 0;
    return;
  }
  auto* freed = static_cast<FreeObject*>(object);
  ASAN_UNPOISON_MEMORY_REGION(freed, sizeof(FreeObject));
  freed->next = pool.freed[sizeClass];
  ASAN_POISON_MEMORY_REGION(freed, sizeof(FreeObject));
  pool.freed[sizeClass] = freed;
}

std::size_t LiveObjects() { return threadPool != nullptr ? threadPool->live : 0; }
std::size_t Slabs() { return threadPool != nullptr ? threadPool->slabs.size() : 0; }

void ReleaseThreadPool() noexcept {
  Pool* const pool = threadPool;
  if (pool == nullptr) return;
  if (pool->live > 0) {
    pool->released = true;
    return;
  }
  threadPool = nullptr;
  delete pool;
}

}  // namespace object_pool
